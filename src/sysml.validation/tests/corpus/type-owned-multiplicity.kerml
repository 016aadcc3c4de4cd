package TypeOwnedMultiplicity {
    class Declared[1] {
        multiplicity m1 [2];
        multiplicity m2 [3];
    }
    class Members {
        multiplicity m1 [2];
        multiplicity m2 [3];
    }
    class Single {
        multiplicity m [0..1];
    }
}
//! error type-owned-multiplicity 3:9 Type can own at most one multiplicity
//!   related 2:19 Multiplicity already declared here
//! error type-owned-multiplicity 4:9 Type can own at most one multiplicity
//!   related 2:19 Multiplicity already declared here
//! error type-owned-multiplicity 8:9 Type can own at most one multiplicity
//!   related 7:9 Multiplicity already declared here
