package BindingConnectorIsBinary {
    classifier A {
        feature x;
        feature y;
        feature z;
        binding ok of x = y;
        binding three of x = y {
            end feature extra references z;
        }
        binding one {
            end feature only references x;
        }
    }
}
//! error binding-connector-is-binary 10:9 Binding connector must be binary
//! error binding-connector-is-binary 7:9 Binding connector must be binary
//!   related 8:13 Extraneous end declared here
//! error connector-related-features 10:9 A concrete connector must have at least two related elements
