package FeatureChainingFeatureNotOne {
    classifier A {
        feature b;
    }
    feature a : A;
    feature one chains a;
    feature two chains a.b;
}
//! error feature-chaining-feature-not-one 6:24 Feature cannot have only one feature chaining
