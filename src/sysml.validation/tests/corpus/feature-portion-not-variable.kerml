package FeaturePortionNotVariable {
    class C {
        portion var feature x;
        portion feature y;
    }
}
//! error feature-portion-not-variable 3:29 A feature with `portion` cannot be `variable`
//!   related 3:17 `variable` here
//!   related 3:9 `portion` here
