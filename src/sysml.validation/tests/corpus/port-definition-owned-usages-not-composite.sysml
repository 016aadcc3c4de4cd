package PortDefinitionOwnedUsagesNotComposite {
    part def Pin;
    port def Socket {
        part pin : Pin;
        ref part reference : Pin;
        attribute voltage;
        in item signal;
        port nested;
    }
}
//! error port-definition-owned-usages-not-composite 4:9 Owned usages of a port definition other than ports must be referential
