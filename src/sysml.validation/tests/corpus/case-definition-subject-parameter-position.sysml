package CaseDefinitionSubjectParameterPosition {
    case def C1 {
        actor a;
        subject s;
    }
    case def C2 {
        subject s;
        actor a;
    }
    case def C3 {
        objective o;
        subject s;
    }
}
//! error case-definition-subject-parameter-position 4:9 Subject must be the first input parameter
//!   related 3:9 First input declared here
