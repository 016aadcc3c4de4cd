package BehaviorSpecialization {
    part def Engine;
    action def Start :> Engine;
    action def Run;
    calc def Compute :> Engine;
}
//! error behavior-specialization 3:5 A behavior must not specialize a structure
//!   related 3:25 PartDefinition specialized here
//! error behavior-specialization 5:5 A behavior must not specialize a structure
//!   related 5:25 PartDefinition specialized here
