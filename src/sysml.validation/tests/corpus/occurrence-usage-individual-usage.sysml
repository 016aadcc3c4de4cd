package OccurrenceUsageIndividualUsage {
    occurrence def Planet;
    individual occurrence def Earth;
    individual occurrence planet : Planet;
    individual occurrence earth : Earth;
    individual occurrence home :> earth;
    occurrence any : Planet;
}
//! error occurrence-usage-individual-usage 4:5 Individual occurrence usage must have an individual definition
