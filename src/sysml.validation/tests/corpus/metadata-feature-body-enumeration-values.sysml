package MetadataFeatureBodyEnumerationValues {
    enum def Level { low; high; }
    part def Limits { attribute high : ScalarValues::Integer; }
    metadata def Classified {
        attribute level : Level;
        attribute limit : ScalarValues::Integer;
    }
    // An enumeration value is a variant of its definition, featured by no type: evaluable. A feature
    // of a part definition is featured by it: not evaluable.
    part p {
        @Classified { level = Level::high; limit = Limits::high; }
    }
}
//! error metadata-feature-body 11:52 Metadata body feature value must be model-level evaluable
