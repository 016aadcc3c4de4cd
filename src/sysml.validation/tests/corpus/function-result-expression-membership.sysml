package FunctionResultExpressionMembership {
    calc def A { 1 }
    calc def B :> A { 2 }
    calc def C :> A, B;
}
//! error function-result-expression-membership 3:23 A function may own or inherit at most one result expression
//!   related 2:18 Inherited result expression here
//! error function-result-expression-membership 4:5 A function may own or inherit at most one result expression
//!   related 2:18 First inherited result expression here
//!   related 3:23 Inherited result expression here
