package TriggerWhenBooleans {
    action def Watch {
        attribute flag : ScalarValues::Boolean;
        attribute level : ScalarValues::Real;
        calc def IsHigh { in x : ScalarValues::Real; return : ScalarValues::Boolean; }
        action literal accept when false;
        action typed accept when flag;
        action comparison accept when level > 3.5;
        action negation accept when not flag;
        action invocation accept when IsHigh(level);
        action text accept when "on";
        action sum accept when level + 1;
        action instant accept at flag;
    }
}
//! error trigger-invocation-expression-when-argument 11:33 A when expression must be a Boolean
//! error trigger-invocation-expression-when-argument 12:32 A when expression must be a Boolean
//! error trigger-invocation-expression-at-argument 13:34 An at expression must be a TimeInstantValue
