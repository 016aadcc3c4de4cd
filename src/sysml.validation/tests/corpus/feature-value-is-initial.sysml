package FeatureValueIsInitial {
    attribute def A {
        attribute a := 5;
    }
}
//! error feature-value-is-initial 3:21 Non-`variable` features cannot be initialized
