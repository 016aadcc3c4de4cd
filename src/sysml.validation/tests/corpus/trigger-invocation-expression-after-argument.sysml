package TriggerInvocationExpressionAfterArgument {
    action def Wait {
        action far accept after 30 [SI::m];
        action count accept after 42;
        action watch accept when true;
    }
}
//! error trigger-invocation-expression-after-argument 3:33 An after expression must be a DurationValue
//! error trigger-invocation-expression-after-argument 4:35 An after expression must be a DurationValue
