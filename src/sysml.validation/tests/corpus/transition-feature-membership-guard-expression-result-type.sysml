package TransitionFeatureMembershipGuardExpressionResultType {
    state s {
        attribute level : ScalarValues::Integer;
        state a;
        state b;
        transition first a if level > 3 then b;
        transition first a if level + 3 then b;
    }
}
//! error transition-feature-membership-guard-expression 7:28 Transition guard must be an expression which evaluates to boolean
