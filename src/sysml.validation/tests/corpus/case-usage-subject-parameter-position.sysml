package CaseUsageSubjectParameterPosition {
    case c {
        actor a;
        subject s;
    }
    use case u {
        subject s;
        actor a;
    }
}
//! error case-usage-subject-parameter-position 4:9 Subject must be the first input parameter
//!   related 3:9 First input declared here
