package ViewUsageOnlyOneViewRendering {
    rendering r1;
    rendering r2;
    rendering r3;
    view v {
        render r1;
        render r2;
        render r3;
    }
}
//! error view-usage-only-one-view-rendering 7:9 A view usage may have at most one view rendering
//!   related 6:9 First view rendering declared here
//! error view-usage-only-one-view-rendering 8:9 A view usage may have at most one view rendering
//!   related 6:9 First view rendering declared here
//! warning namespace-distinguishability 7:16 Member name 'viewRendering' shadows ViewUsageOnlyOneViewRendering::v::viewRendering
//!   related 6:16 First declared here
//! warning namespace-distinguishability 8:16 Member name 'viewRendering' shadows ViewUsageOnlyOneViewRendering::v::viewRendering
//!   related 6:16 First declared here
