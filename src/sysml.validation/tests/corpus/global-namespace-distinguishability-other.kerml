package GlobalNamespaceDistinguishability {
    classifier There;
}
private package GlobalNamespaceDistinguishabilityPrivate;
//! warning global-namespace-distinguishability 1:9 'GlobalNamespaceDistinguishability' shadows previously declared element in the global scope
//!   related global-namespace-distinguishability.sysml:1:9 GlobalNamespaceDistinguishability previously declared here
