package CrossSubsettingCrossedFeature {
    classifier A {
        feature x : A;
    }
    assoc R {
        end feature a : A;
        end feature b : A crosses a.x;
    }
    assoc S {
        end feature p : A;
        end feature q : A crosses p;
    }
    assoc T {
        end feature a : A;
        end feature b : A crosses b.x;
    }
}
//! error cross-subsetting-crossed-feature 11:35 Cross subsetting must chain exactly 2 features
//! error cross-subsetting-crossed-feature 15:35 Cross subsetting must chain through an opposite end feature
