package AttributeUsageFeatures {
    item def Cargo;
    attribute rating {
        item cargo : Cargo;
        ref item reference : Cargo;
        attribute value;
    }
}
//! error attribute-usage-features 4:9 Features of an attribute usage must be referential
