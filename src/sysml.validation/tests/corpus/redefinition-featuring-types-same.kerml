package RedefinitionFeaturingTypesSame {
    classifier C {
        feature x;
    }
    classifier D specializes C;
    feature same redefines C::x featured by C;
    feature other redefines C::x featured by D;
}
//! error redefinition-featuring-types 6:28 Featuring types of redefining and redefined features cannot be the same
//!   related 3:17 Redefined feature declared here
