package QuantityOperatorExpression {
    attribute a = 5 [4];
    attribute b = 5 [SI::m];
    attribute c = 5 [SI::milli * SI::m];
}
//! error quantity-operator-expression 2:19 Invalid quantity expression, expected a measurement unit as the second argument
//!   related 2:22 ScalarValues::Positive does not conform to MeasurementReferences::MeasurementUnit
