package RequirementDefinitionSubjectParameterPosition {
    requirement def R1 {
        in attribute p;
        subject s;
    }
    requirement def R2 {
        subject s;
        in attribute p;
    }
    requirement def R3 {
        in attribute p;
    }
    requirement def R4 {
        out attribute o;
        subject s;
    }
    requirement def R5;
    requirement def R6 :> R1;
    action def Inputs {
        in attribute x;
    }
    requirement def R7 :> Inputs;
}
//! error requirement-definition-subject-parameter-position 4:9 Subject must be the first input parameter
//!   related 3:9 First input declared here
//! error requirement-definition-subject-parameter-position 10:5 Subject must be the first input parameter
//!   related 11:9 First input declared here
//! error requirement-definition-subject-parameter-position 22:5 Subject must be the first input parameter
//!   related 20:9 First input inherited from here
