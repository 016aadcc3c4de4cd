package FeatureChainingFeaturesNotSelf {
    classifier A {
        feature b;
    }
    feature a : A;
    feature itself chains itself;
    feature other chains a.b;
}
//! error feature-chaining-feature-not-one 6:27 Feature cannot have only one feature chaining
//! error feature-chaining-features-not-self 6:27 Feature cannot chain itself
