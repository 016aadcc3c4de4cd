package RequirementDefinitionOnlyOneSubject {
    requirement def R {
        subject a;
        subject b;
        subject c;
    }
    requirement def One {
        subject s;
    }
    requirement def Inheriting :> One {
        subject t;
    }
}
//! error requirement-definition-only-one-subject 4:9 Requirements may own at most one subject
//!   related 3:9 First subject declared here
//! error requirement-definition-only-one-subject 5:9 Requirements may own at most one subject
//!   related 3:9 First subject declared here
