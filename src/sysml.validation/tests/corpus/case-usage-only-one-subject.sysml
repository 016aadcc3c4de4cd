package CaseUsageOnlyOneSubject {
    case c {
        subject a;
        subject b;
    }
    analysis an {
        subject s;
    }
}
//! error case-usage-only-one-subject 4:9 A case may own at most one subject
//!   related 3:9 First subject declared here
