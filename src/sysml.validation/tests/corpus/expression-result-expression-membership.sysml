package ExpressionResultExpressionMembership {
    calc def A { 1 }
    calc b : A { 2 }
}
//! error expression-result-expression-membership 3:18 An expression may own or inherit at most one result expression
//!   related 2:18 Inherited result expression here
