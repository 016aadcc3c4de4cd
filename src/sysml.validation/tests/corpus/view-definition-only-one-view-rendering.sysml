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
