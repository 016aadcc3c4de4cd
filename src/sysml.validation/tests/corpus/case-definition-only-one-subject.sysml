package CaseDefinitionOnlyOneSubject {
    case def C {
        subject a;
        subject b;
    }
    use case def U {
        subject s;
    }
}
//! error case-definition-only-one-subject 4:9 A case may own at most one subject
//!   related 3:9 First subject declared here
