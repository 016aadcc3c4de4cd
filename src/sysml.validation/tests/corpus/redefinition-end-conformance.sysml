package RedefinitionEndConformance {
    part def A {
        end part a;
    }
    part def B :> A {
        part :>> a;
    }
    part def C :> A {
        end part :>> a;
    }
}
//! error redefinition-end-conformance 6:18 Redefining feature must be an `end` feature because it redefines an `end` feature
//!   related 3:9 Redefined feature declared `end` here
//! error subsetting-constant-conformance 6:18 Subsetting feature must be constant because it is `variable` and subsets a `constant` feature
//!   related 3:18 Subsetted feature is implicitly constant because it is `variable` and `end`
