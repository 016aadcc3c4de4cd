package PortUsageNestedUsagesNotComposite {
    part def Pin;
    part device {
        port socket {
            part left : Pin;
            part right : Pin;
            ref part reference : Pin;
            attribute voltage;
            port nested;
        }
    }
}
//! error port-usage-nested-usages-not-composite 5:13 Owned usages of a port usage other than ports must be referential
//! error port-usage-nested-usages-not-composite 6:13 Owned usages of a port usage other than ports must be referential
