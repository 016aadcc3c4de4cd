package DataTypeSpecialization {
    part def Engine;
    attribute def Wrong :> Engine;
    attribute def Right :> ScalarValues::Real;
    enum def Kinds :> Engine;
}
//! error data-type-specialization 3:5 A data type must not specialize a class or an association
//!   related 3:28 PartDefinition specialized here
//! error data-type-specialization 5:5 A data type must not specialize a class or an association
//!   related 5:23 PartDefinition specialized here
