package RedefinitionFeaturingTypes {
    attribute a;
    attribute b :>> a;
    part def P {
        attribute x;
    }
    part def Q :> P {
        attribute :>> x;
    }
}
//! error redefinition-featuring-types 3:21 A package-level feature cannot be redefined
//!   related 2:15 Redefined feature declared here
