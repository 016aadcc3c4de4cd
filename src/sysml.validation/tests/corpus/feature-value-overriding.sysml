package FeatureValueOverriding {
    attribute def A {
        attribute a = 5;
        attribute b default 5;
    }
    attribute def B :> A {
        attribute :>> a = 6;
        attribute :>> b = 7;
    }
    attribute def C :> B {
        attribute :>> a = 8;
    }
}
//! error feature-value-overriding 7:25 Cannot override a binding feature value
//!   related 3:21 Redefined binding feature value here
//! error feature-value-overriding 11:25 Cannot override a binding feature value
//!   related 7:25 Redefined binding feature value here
//!   related 3:21 Redefined binding feature value here
