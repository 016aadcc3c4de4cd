package NamespaceDistinguishability {
    package Owned {
        part def A;
        part def <A> B;
        alias A for B;
    }
    part def Base {
        attribute a;
        private attribute hidden;
    }
    part def Derived :> Base {
        attribute a;
        attribute hidden;
    }
    part def Redefining :> Base {
        attribute :>> a;
    }
}
//! warning namespace-distinguishability 12:19 Member name 'a' shadows NamespaceDistinguishability::Base::a
//!   related 8:19 Inherited from here
//!   related 11:25 Because NamespaceDistinguishability::Base is specialized through Subclassification
//! warning namespace-distinguishability 4:19 Member name 'A' shadows NamespaceDistinguishability::Owned::A
//!   related 3:18 First declared here
//! warning namespace-distinguishability 5:15 Member name 'A' shadows NamespaceDistinguishability::Owned::A
//!   related 3:18 First declared here
