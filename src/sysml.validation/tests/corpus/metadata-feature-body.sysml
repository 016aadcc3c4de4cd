package MetadataFeatureBody {
    metadata def M {
        attribute a;
        attribute b;
    }
    calc def C { 4 }
    part def P {
        @M {
            :>> a :>> b;
            :>> a = C();
            :>> b = 1;
        }
    }
}
//! error metadata-feature-body 9:13 Metadata body feature must redefine exactly one owning type feature
//! error metadata-feature-body 10:21 Metadata body feature value must be model-level evaluable
