package TypeDifferencingTypesNotSelf {
    class A;
    class B;
    class Self differences A, Self;
    class Clean differences A, B;
}
//! error type-differencing-types-not-self 4:31 Type cannot difference with itself
