package RequirementUsageOnlyOneSubjectSatisfaction {
    requirement r;
    part x;
    part p {
        satisfy r by x {
            subject s;
        }
        satisfy r;
    }
}
//! error requirement-usage-only-one-subject 6:13 Requirements may own at most one subject
//!   related 5:22 First subject declared here
