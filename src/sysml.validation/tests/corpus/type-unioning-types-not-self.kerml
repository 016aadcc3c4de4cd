package TypeUnioningTypesNotSelf {
    class A;
    class Self unions A, Self;
    class Twice unions Twice, Twice;
}
//! error type-unioning-types-not-self 3:26 Type cannot union with itself
//! error type-unioning-types-not-self 4:24 Type cannot union with itself
//! error type-unioning-types-not-self 4:31 Type cannot union with itself
