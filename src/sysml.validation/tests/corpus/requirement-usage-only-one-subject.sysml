package RequirementUsageOnlyOneSubject {
    requirement r {
        subject a;
        subject b;
    }
    concern c {
        subject a;
        subject b;
        subject d;
    }
}
//! error requirement-usage-only-one-subject 4:9 Requirements may own at most one subject
//!   related 3:9 First subject declared here
//! error requirement-usage-only-one-subject 8:9 Requirements may own at most one subject
//!   related 7:9 First subject declared here
//! error requirement-usage-only-one-subject 9:9 Requirements may own at most one subject
//!   related 7:9 First subject declared here
