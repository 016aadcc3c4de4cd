package TriggerInvocationExpressionAtArgument {
    action def Schedule {
        action span accept at 5 [SI::s];
        action count accept at 42;
        action watch accept when true;
    }
}
//! error trigger-invocation-expression-at-argument 3:31 An at expression must be a TimeInstantValue
//! error trigger-invocation-expression-at-argument 4:32 An at expression must be a TimeInstantValue
