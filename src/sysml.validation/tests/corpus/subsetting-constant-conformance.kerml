package SubsettingConstantConformance {
    class C {
        const feature fixed;
        var feature changing subsets fixed;
        const feature alsoFixed subsets fixed;
        feature plain subsets fixed;
    }
}
//! error subsetting-constant-conformance 4:38 Subsetting feature must be constant because it is `variable` and subsets a `constant` feature
//!   related 3:9 Subsetted feature is declared `constant` here
