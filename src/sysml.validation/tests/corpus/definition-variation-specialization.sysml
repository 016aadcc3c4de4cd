package DefinitionVariationSpecialization {
    variation part def Engine;
    part def Plain;
    variation part def Turbo :> Engine;
    variation part def Diesel :> Plain;
    part def Ordinary :> Engine;
}
//! error definition-variation-specialization 4:33 A `variation` must not specialize another `variation`
