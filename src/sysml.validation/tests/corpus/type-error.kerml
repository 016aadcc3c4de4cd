package TypeError {
    feature s : ScalarValues::String;
    feature r : ScalarValues::Real;
    feature i : ScalarValues::Integer;
    feature x : ScalarValues::Integer subsets r = s;
    feature y : ScalarValues::Real = i;
    feature z = s;
}
//! error type-error 5:51 TypeError::s does not conform to ScalarValues::Integer
