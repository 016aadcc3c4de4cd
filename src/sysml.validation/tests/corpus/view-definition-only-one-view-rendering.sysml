package ViewDefinitionOnlyOneViewRendering {
    rendering r1;
    rendering r2;
    view def V {
        render r1;
        render r2;
    }
    view def W {
        render r1;
    }
    view def X :> W {
        render r2;
    }
}
//! error view-definition-only-one-view-rendering 6:9 A view definition may have at most one view rendering
//!   related 5:9 First view rendering declared here
//! warning namespace-distinguishability 12:16 Member name 'viewRendering' shadows ViewDefinitionOnlyOneViewRendering::W::viewRendering
//!   related 9:16 Inherited from here
//!   related 11:19 Because ViewDefinitionOnlyOneViewRendering::W is specialized through Subclassification
//! warning namespace-distinguishability 6:16 Member name 'viewRendering' shadows ViewDefinitionOnlyOneViewRendering::V::viewRendering
//!   related 5:16 First declared here
