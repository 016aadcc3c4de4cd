package TriggerInvocationExpressionWhenArgument {
    action def Watch {
        attribute count : ScalarValues::Integer;
        action waitTrue accept when true;
        action waitNumber accept when 42;
        action waitCount accept when count;
    }
}
//! error trigger-invocation-expression-when-argument 5:39 A when expression must be a Boolean
//! error trigger-invocation-expression-when-argument 6:38 A when expression must be a Boolean
