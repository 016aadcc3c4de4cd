package EventOccurrenceUsageReference {
    occurrence def Trip {
        attribute distance;
        occurrence start;
        part driver;
        event distance;
        event start;
        event driver;
        event occurrence arrival;
    }
}
//! error event-occurrence-usage-reference 6:15 Event occurrence usage must reference an occurrence usage
//!   related 3:19 Referenced AttributeUsage declared here
