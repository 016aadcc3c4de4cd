package SubsettingUniquenessConformance {
    class C {
        feature unique;
        feature fine subsets unique;
        feature wrong [*] nonunique subsets unique;
        const feature fixed;
        var feature both [*] nonunique subsets fixed;
    }
}
//! error subsetting-constant-conformance 7:48 Subsetting feature must be constant because it is `variable` and subsets a `constant` feature
//!   related 6:9 Subsetted feature is declared `constant` here
//! error subsetting-uniqueness-conformance 5:45 Subsetting feature cannot be nonunique if subsetted feature is unique
//!   related 5:27 Subsetting feature is declared nonunique here
//!   related 3:17 Subsetted feature declared here
//! error subsetting-uniqueness-conformance 7:48 Subsetting feature cannot be nonunique if subsetted feature is unique
//!   related 7:30 Subsetting feature is declared nonunique here
//!   related 6:23 Subsetted feature declared here
