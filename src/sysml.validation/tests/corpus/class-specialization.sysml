package ClassSpecialization {
    attribute def Value;
    abstract flow def Transfer;
    abstract connection def Link;
    part def FromValue :> Value;
    part def FromFlow :> Transfer;
    abstract flow def FromConnection :> Link;
    abstract connection def FromValueToo :> Value;
}
//! error class-specialization 5:5 A classifier must not specialize a data type or an association
//!   related 5:27 AttributeDefinition specialized here
//! error class-specialization 6:5 A classifier must not specialize a data type or an association
//!   related 6:26 FlowDefinition specialized here
//! error class-specialization 8:5 An association must not specialize a data type
//!   related 8:45 AttributeDefinition specialized here
//! error structure-specialization 6:5 A structure must not specialize a behavior
//!   related 6:26 FlowDefinition specialized here
