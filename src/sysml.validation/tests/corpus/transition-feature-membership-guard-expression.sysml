package TransitionFeatureMembershipGuardExpression {
    state s {
        state a;
        state b;
        transition first a if 1 then b;
        transition first a if true then b;
    }
}
//! error transition-feature-membership-guard-expression 5:28 Transition guard must be an expression which evaluates to boolean
