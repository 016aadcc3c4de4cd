package FeatureOwnedReferenceSubsetting {
    attribute a;
    attribute b;
    attribute c;
    part def P {
        ref two ::> a ::> b;
        ref three ::> a ::> b ::> c;
        ref mixed ::> a :> b;
    }
}
//! error feature-owned-reference-subsetting 6:27 At most one reference subsetting is allowed
//!   related 6:21 Previous reference subsetting here
//! error feature-owned-reference-subsetting 7:29 At most one reference subsetting is allowed
//!   related 7:23 Previous reference subsetting here
//! error feature-owned-reference-subsetting 7:35 At most one reference subsetting is allowed
//!   related 7:23 Previous reference subsetting here
