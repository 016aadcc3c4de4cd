package TypeOwnedIntersectingNotOne {
    class A;
    class B;
    class One intersects A;
    class Two intersects A, B;
}
//! error type-owned-intersecting-not-one 4:26 Type cannot have only one intersecting
