package FeatureCrossFeatureType {
    classifier A {
        feature x : A;
    }
    classifier B;
    classifier R {
        feature a : A;
        feature b : B crosses a.x;
    }
}
// The cross feature of an end is typed by the end's types when the model is analysed, so the mismatch
// shows on a feature that is no end (which is an error of its own).
//! error cross-subsetting-crossing-feature 8:31 Cross subsetting must be owned by one of two or more end features
//! error feature-cross-feature-type 8:31 Cross feature must have same types as its feature
