package ElementFilterMembershipConditionIsModelLevelEvaluable {
    calc def C { true }
    package A {
        part def P;
    }
    package B {
        private import A::*[C()];
    }
}
//! error element-filter-membership-condition-is-model-level-evaluable 7:29 Element filter condition must be model-level evaluable
