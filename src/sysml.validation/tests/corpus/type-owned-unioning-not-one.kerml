package TypeOwnedUnioningNotOne {
    class A;
    class B;
    class One unions B;
    class Two unions A, B;
}
//! error type-owned-unioning-not-one 4:22 Type cannot have only one unioning
