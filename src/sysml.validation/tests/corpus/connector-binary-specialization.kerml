package ConnectorBinarySpecialization {
    classifier A {
        feature x;
        feature y;
        feature z;
        connector two : Links::BinaryLink from x to y;
        connector three : Links::BinaryLink (x, y, z);
        connector nary (x, y, z);
    }
}
//! error connector-binary-specialization 7:9 Binary connector cannot have more than two ends
//!   related 7:52 Extraneous end declared here
