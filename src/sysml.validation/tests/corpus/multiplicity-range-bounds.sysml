package NegativeBounds {
    attribute backwards[1..-5];
    attribute computed[1 + 1..3 - 5];
    attribute empty[0..-1];
    attribute single[-2];
    attribute open[0..*];
    attribute fine[2..5];
}
//! error multiplicity-range-bounds 2:25 Multiplicity range [1..-5] must be non-negative
//! error multiplicity-range-bounds 3:24 Multiplicity range [2..-2] must be non-negative
//! error multiplicity-range-bounds 4:21 Multiplicity range [0..-1] must be non-negative
//! error multiplicity-range-bounds 5:22 Multiplicity range [-2] must be non-negative
