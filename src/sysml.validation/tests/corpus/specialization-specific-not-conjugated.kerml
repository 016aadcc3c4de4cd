package SpecializationSpecificNotConjugated {
    class A;
    class B ~ A;
    specialization Extra subclassifier B specializes A;
    class C;
    specialization subclassifier C specializes A;
}
//! error specialization-specific-not-conjugated 4:40 Conjugated type cannot be a specialized type
//!   related 3:15 Conjugator declared here
