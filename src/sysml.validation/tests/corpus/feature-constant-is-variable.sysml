package FeatureConstantIsVariable {
    constant attribute x;
    attribute y;
}
//! error feature-constant-is-variable 2:5 A `constant` feature must also be `variable`
