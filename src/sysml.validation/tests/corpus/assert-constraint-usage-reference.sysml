package AssertConstraintUsageReference {
    attribute a;
    constraint c;
    requirement r;
    part p {
        assert a;
        assert c;
        assert r;
        assert constraint own;
    }
}
//! error assert-constraint-usage-reference 6:16 An assert constraint usage must reference a constraint
//!   related 2:15 Referenced AttributeUsage declared here
