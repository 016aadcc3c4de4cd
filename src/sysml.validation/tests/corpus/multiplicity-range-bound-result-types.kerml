package MultiplicityRangeBoundResultTypes {
    feature r : ScalarValues::Real;
    feature n : ScalarValues::Natural;
    feature x[r];
    feature y[n..r];
    feature z[r..r];
}
//! error multiplicity-range-bound-result-types 4:15 Multiplicity upper bound must be an integer but is ScalarValues::Real
//! error multiplicity-range-bound-result-types 5:18 Multiplicity upper bound must be an integer but is ScalarValues::Real
//! error multiplicity-range-bound-result-types 6:15 Multiplicity lower bound must be an integer but is ScalarValues::Real
//! error multiplicity-range-bound-result-types 6:18 Multiplicity upper bound must be an integer but is ScalarValues::Real
