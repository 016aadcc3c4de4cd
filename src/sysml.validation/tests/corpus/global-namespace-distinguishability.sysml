package GlobalNamespaceDistinguishability {
    part def Here;
}
private package GlobalNamespaceDistinguishabilityPrivate;
//! warning global-namespace-distinguishability 1:9 'GlobalNamespaceDistinguishability' shadows previously declared element in the global scope
//!   related global-namespace-distinguishability-other.kerml:1:9 GlobalNamespaceDistinguishability previously declared here
