package InvocationExpressionInstantiatedType {
    attribute def A;
    attribute a = A();
}
//! error invocation-expression-instantiated-type 3:19 Invocation expression must invoke a `Behavior` or a feature typed by a single `Behavior`
