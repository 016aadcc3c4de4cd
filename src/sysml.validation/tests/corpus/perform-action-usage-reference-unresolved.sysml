package PerformActionUsageReferenceUnresolved {
    part def Robot {
        perform missing;
        exhibit absent;
        event nowhere;
    }
}
//! error reference-error 3:17 No Feature named 'missing' found.
//! error reference-error 4:17 No Feature named 'absent' found.
//! error reference-error 5:15 No Feature named 'nowhere' found.
