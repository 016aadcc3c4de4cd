package CrossSubsettingCrossingFeature {
    classifier A {
        feature x : A;
    }
    assoc R {
        end feature a : A;
        feature n : A crosses a.x;
    }
}
//! error cross-subsetting-crossing-feature 7:31 Cross subsetting must be owned by one of two or more end features
