package SubsettingFeaturingTypes {
    part def A {
        part b {
            part c;
        }
    }
    part def B :> A {
        part byName :> b::c;
        part byChain :> b.c;
    }
}
//! warning subsetting-featuring-types 8:24 Subsetted feature must be accessible from the subsetting feature (use dot notation for nesting)
//!   related 4:18 Subsetted feature declared here
//!   related 3:14 Subsetted feature is featured by SubsettingFeaturingTypes::A::b
//!   related 8:14 Because featuring types of subsetted feature do not conform to the featuring types of the subsetting feature
//!   related 7:14 Subsetting feature is featured by SubsettingFeaturingTypes::B
