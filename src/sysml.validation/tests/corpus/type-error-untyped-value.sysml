package UntypedValues {
    calc def F {
        in a;
        out b;
    }
    attribute x = F(a = 0);
    calc def G {
        in a;
        return r : ScalarValues::String;
    }
    attribute y : ScalarValues::Integer = G(a = 0);
    attribute def Size :> ScalarValues::Real;
    attribute s : Size = 1.5;
}
//! error type-error 11:43 UntypedValues::G::r does not conform to ScalarValues::Integer
//! error type-error 13:26 ScalarValues::Rational does not conform to UntypedValues::Size
