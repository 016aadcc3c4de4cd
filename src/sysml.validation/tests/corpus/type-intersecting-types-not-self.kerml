package TypeIntersectingTypesNotSelf {
    class A;
    class Self intersects A, Self;
    class Twice intersects Twice, Twice;
}
//! error type-intersecting-types-not-self 3:30 Type cannot intersect with itself
//! error type-intersecting-types-not-self 4:28 Type cannot intersect with itself
//! error type-intersecting-types-not-self 4:35 Type cannot intersect with itself
