package OccurrenceUsageIndividualDefinition {
    individual occurrence def Earth;
    individual occurrence def Mars;
    individual occurrence def NorthernEarth :> Earth;
    occurrence both : Earth, Mars;
    occurrence refined : Earth, NorthernEarth;
}
//! error occurrence-usage-individual-definition 5:5 Occurrence definition may have at most one individual occurrence definition
//!   related 2:31 Individual definition here
//!   related 3:31 Individual definition here
