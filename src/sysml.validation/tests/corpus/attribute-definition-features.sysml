package AttributeDefinitionFeatures {
    part def Engine;
    attribute def Rating {
        part engine : Engine;
        ref part reference : Engine;
        attribute value;
        constraint bounded { true }
        calc doubled { 2 }
    }
}
//! error attribute-definition-features 4:9 Features of an attribute definition must be referential
