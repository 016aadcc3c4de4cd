package UsageVariationOwnedFeatureMembership {
    part def Engine;
    variation part engine : Engine {
        variant part small;
        attribute displacement;
    }
    part ordinary {
        part anything;
    }
}
//! error usage-variation-owned-feature-membership 5:9 Owned features are not allowed in `variations`, did you forget `variant`?
