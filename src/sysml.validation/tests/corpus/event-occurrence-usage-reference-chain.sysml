package EventOccurrenceUsageReferenceChain {
    occurrence def Trip {
        occurrence leg {
            occurrence halt;
            attribute length;
        }
        event leg.halt;
        event leg.length;
    }
}
//! error event-occurrence-usage-reference 8:15 Event occurrence usage must reference an occurrence usage
//!   related 5:23 Referenced AttributeUsage declared here
