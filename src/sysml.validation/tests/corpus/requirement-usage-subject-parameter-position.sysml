package RequirementUsageSubjectParameterPosition {
    requirement r1 {
        in attribute p;
        subject s;
    }
    requirement r2 {
        subject s;
        in attribute p;
    }
    requirement r3 {
        inout attribute p;
        subject s;
    }
}
//! error requirement-usage-subject-parameter-position 4:9 Subject must be the first input parameter
//!   related 3:9 First input declared here
//! error requirement-usage-subject-parameter-position 12:9 Subject must be the first input parameter
//!   related 11:9 First input declared here
