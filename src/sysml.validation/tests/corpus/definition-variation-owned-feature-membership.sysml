package DefinitionVariationOwnedFeatureMembership {
    variation part def Engine {
        variant part small;
        part extra;
        doc /* Notes are no features. */
    }
    variation action def Move {
        in item cargo;
        out item left;
    }
    variation requirement def Limit {
        subject vehicle;
        attribute bound;
    }
    part def Plain {
        part anything;
    }
}
//! error definition-variation-owned-feature-membership 4:9 Owned features are not allowed in `variations`, did you forget `variant`?
//! error definition-variation-owned-feature-membership 8:9 Owned features are not allowed in `variations`, did you forget `variant`?
//! error definition-variation-owned-feature-membership 9:9 Owned features are not allowed in `variations`, did you forget `variant`?
//! error definition-variation-owned-feature-membership 13:9 Owned features are not allowed in `variations`, did you forget `variant`?
