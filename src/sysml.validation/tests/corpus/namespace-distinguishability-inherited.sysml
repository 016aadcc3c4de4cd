package InheritedNames {
    part def Root {
        attribute a;
        attribute b;
    }
    part def Middle :> Root {
        attribute a;
        private attribute c;
    }
    part def Other :> Root;
    part def Leaf :> Middle, Other {
        attribute a;
        attribute c;
        attribute d;
    }
    part def Far :> Leaf {
        attribute b;
    }
}
//! warning namespace-distinguishability 12:19 Member name 'a' shadows InheritedNames::Middle::a
//!   related 7:19 Inherited from here
//!   related 11:22 Because InheritedNames::Middle is specialized through Subclassification
//! warning namespace-distinguishability 17:19 Member name 'b' shadows InheritedNames::Root::b
//!   related 4:19 Inherited from here
//!   related 6:24 Because InheritedNames::Root is specialized through Subclassification
//!   related 11:22 Because InheritedNames::Middle is specialized through Subclassification
//!   related 16:21 Because InheritedNames::Leaf is specialized through Subclassification
//! warning namespace-distinguishability 7:19 Member name 'a' shadows InheritedNames::Root::a
//!   related 3:19 Inherited from here
//!   related 6:24 Because InheritedNames::Root is specialized through Subclassification
