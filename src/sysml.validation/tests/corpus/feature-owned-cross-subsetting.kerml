package FeatureOwnedCrossSubsetting {
    classifier A {
        feature x : A;
    }
    assoc R {
        end feature a : A;
        end feature b : A crosses a.x crosses a.x;
    }
}
//! error feature-owned-cross-subsetting 7:47 At most one cross subsetting is allowed
//!   related 7:35 Previous cross subsetting here
