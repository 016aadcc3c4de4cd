package MetadataFeatureAnnotatedElement {
    private import Metaobjects::Metaobject;
    metadata def M :> Metaobject {
        :> annotatedElement : KerML::Function;
    }
    metadata def N :> Metaobject;
    #M part def P;
    #N part def Q;
}
//! error metadata-feature-annotated-element 7:5 Metadata feature cannot annotate PartDefinition
//!   related 4:9 Tried annotated element here
