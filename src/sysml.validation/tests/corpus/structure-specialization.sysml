package StructureSpecialization {
    action def Run;
    port def Wrong :> Run;
    part def Fine;
    item def AlsoFine :> Fine;
}
//! error structure-specialization 3:5 A structure must not specialize a behavior
//!   related 3:23 ActionDefinition specialized here
