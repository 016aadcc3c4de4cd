package MetadataFeatureMetaclassNotAbstract {
    abstract metadata def M;
    metadata def N :> M;
    #M part def P;
    #N part def Q;
}
//! error metadata-feature-metaclass-not-abstract 4:5 Metadata feature cannot be typed by an abstract metaclass
//!   related 2:27 Abstract type declared here
