package FeatureIsVariable {
    var feature x;
    class C {
        var feature y;
    }
    feature b {
        const feature z;
    }
}
//! error feature-is-variable 2:5 A `variable` feature must be owned by an occurrence
//! error feature-is-variable 7:9 A `variable` feature must be owned by an occurrence
