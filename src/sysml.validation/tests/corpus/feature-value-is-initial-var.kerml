package FeatureValueIsInitialVar {
    class C {
        var feature a := 0;
        feature b := 1;
    }
}
//! error feature-value-is-initial 4:19 Non-`variable` features cannot be initialized
