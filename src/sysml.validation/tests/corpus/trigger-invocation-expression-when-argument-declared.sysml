package TriggerWhenDeclared {
    action def Watch {
        attribute level : ScalarValues::Real;
        calc def IsHigh { in x : ScalarValues::Real; return : ScalarValues::Boolean; }
        calc def Twice { in x : ScalarValues::Real; return : ScalarValues::Real; }
        constraint def Limit { level > 3 }
        constraint high { level > 3 }
        constraint limited : Limit;
        calc highCalc : IsHigh { in x = level; }
        calc twice : Twice { in x = level; }
        calc untyped { level }
        action byConstraint accept when high;
        action byTypedConstraint accept when limited;
        action byCalc accept when highCalc;
        action byRealCalc accept when twice;
        action byUntypedCalc accept when untyped;
    }
}
//! error trigger-invocation-expression-when-argument 15:39 A when expression must be a Boolean
//! error trigger-invocation-expression-when-argument 16:42 A when expression must be a Boolean
