package CaseUsageOnlyOneObjective {
    case c {
        objective a;
        objective b;
    }
    use case u {
        objective a;
        objective b;
    }
}
//! error case-usage-only-one-objective 4:9 A case may own at most one objective
//!   related 3:9 First objective declared here
//! error case-usage-only-one-objective 8:9 A case may own at most one objective
//!   related 7:9 First objective declared here
