package FeatureChainingFeatureConformance {
    classifier Other;
    classifier A {
        feature b : B;
        feature moved featured by Other;
    }
    classifier B {
        feature c;
    }
    feature a : A;
    feature ok chains a.b.c;
    feature wrong chains a.moved;
}
//! error feature-chaining-feature-conformance 12:28 Chained feature must be featured by the previous chained feature
//!   related 12:26 Previous chained feature here
//!   related 10:13 Previous chained feature declared here
//!   related 2:16 Because previous chained feature does not conform to featuring type FeatureChainingFeatureConformance::Other
