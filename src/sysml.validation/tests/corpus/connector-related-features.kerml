package ConnectorRelatedFeatures {
    classifier A {
        feature x;
        feature y;
        connector none;
        abstract connector abstractNone;
        connector two from x to y;
    }
}
//! error connector-related-features 5:9 A concrete connector must have at least two related elements
