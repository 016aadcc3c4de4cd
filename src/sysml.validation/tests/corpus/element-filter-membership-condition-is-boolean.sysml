package ElementFilterMembershipConditionIsBoolean {
    package A {
        part def P;
    }
    package B {
        private import A::*[42];
    }
}
//! error element-filter-membership-condition-is-boolean 6:29 Element filter condition must be boolean evaluable
