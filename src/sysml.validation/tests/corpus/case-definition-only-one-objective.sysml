package CaseDefinitionOnlyOneObjective {
    case def C {
        objective a;
        objective b;
        objective c;
    }
    case def One {
        objective o;
    }
}
//! error case-definition-only-one-objective 4:9 A case may own at most one objective
//!   related 3:9 First objective declared here
//! error case-definition-only-one-objective 5:9 A case may own at most one objective
//!   related 3:9 First objective declared here
