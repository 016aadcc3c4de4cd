package GuardDeclared {
    state s {
        attribute level : ScalarValues::Integer;
        calc def IsHigh { in x : ScalarValues::Integer; return : ScalarValues::Boolean; }
        constraint high { level > 3 }
        calc highCalc : IsHigh { in x = level; }
        calc twice { in x : ScalarValues::Integer = level; return : ScalarValues::Integer; }
        state a;
        state b;
        transition first a if high then b;
        transition first a if highCalc then b;
        transition first a if twice then b;
    }
}
//! error transition-feature-membership-guard-expression 12:28 Transition guard must be an expression which evaluates to boolean
