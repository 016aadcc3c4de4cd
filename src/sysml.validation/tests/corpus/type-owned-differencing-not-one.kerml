package TypeOwnedDifferencingNotOne {
    class A;
    class B;
    class One differences A;
    class Two differences A, B;
    class OnlySelf differences OnlySelf;
}
//! error type-differencing-types-not-self 6:32 Type cannot difference with itself
//! error type-owned-differencing-not-one 4:27 Type cannot have only one differencing
//! error type-owned-differencing-not-one 6:32 Type cannot have only one differencing
