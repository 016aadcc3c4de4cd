package UsageVariationSpecialization {
    variation part def Engine;
    part def Plain;
    variation part engine : Engine;
    variation part plain : Plain;
    variation part other :> engine;
    part ordinary : Engine;
}
//! error usage-variation-specialization 4:29 A `variation` must not specialize another `variation`
//! error usage-variation-specialization 6:29 A `variation` must not specialize another `variation`
