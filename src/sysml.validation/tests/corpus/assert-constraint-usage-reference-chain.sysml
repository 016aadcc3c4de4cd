package AssertConstraintUsageReferenceChain {
    part q {
        constraint c2;
        attribute a2;
    }
    part u {
        assert q.c2;
        assert q.a2;
    }
}
//! error assert-constraint-usage-reference 8:16 An assert constraint usage must reference a constraint
//!   related 4:19 Referenced AttributeUsage declared here
