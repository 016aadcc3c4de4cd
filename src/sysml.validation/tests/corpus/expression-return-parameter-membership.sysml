package ExpressionReturnParameterMembership {
    calc f {
        return attribute a;
        return attribute b;
        return attribute c;
    }
}
//! error expression-return-parameter-membership 4:9 An expression may own at most one return parameter
//!   related 3:9 First return parameter declared here
//! error expression-return-parameter-membership 5:9 An expression may own at most one return parameter
//!   related 3:9 First return parameter declared here
