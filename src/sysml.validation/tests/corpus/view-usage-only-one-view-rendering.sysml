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
