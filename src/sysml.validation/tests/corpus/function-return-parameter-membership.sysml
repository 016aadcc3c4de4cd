package FunctionReturnParameterMembership {
    calc def F {
        return attribute a;
        return attribute b;
    }
    calc def G {
        return attribute a;
    }
}
//! error function-return-parameter-membership 4:9 A function may own at most one return parameter
//!   related 3:9 First return parameter declared here
