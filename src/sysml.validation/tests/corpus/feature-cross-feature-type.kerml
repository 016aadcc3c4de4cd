package FeatureCrossFeatureType {
    classifier A {
        feature x : A;
    }
    classifier B;
    assoc R {
        end feature a : A;
        end feature b : B crosses a.x;
    }
}
//! error feature-cross-feature-type 8:35 Cross feature must have same types as its feature
