package InvocationExpressionParameterRedefinition {
    calc def Area { in width : ScalarValues::Real; in height : ScalarValues::Real;
        return : ScalarValues::Real = width * height; }
    calc def Square :> Area;
    // Positional and named arguments redefine the parameters, also those inherited.
    attribute a = Area(2.0, 3.0);
    attribute b = Area(height = 3.0, width = 2.0);
    attribute c = Square(2.0, 2.0);
    // One argument too many redefines nothing.
    attribute d = Area(1.0, 2.0, 3.0);
}
//! error invocation-expression-parameter-redefinition 10:34 Invocation expression argument must redefine an input or an undirected feature
