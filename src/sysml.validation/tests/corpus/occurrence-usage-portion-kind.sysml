package OccurrenceUsagePortionKind {
    snapshot part s;
    part def P {
        snapshot part t;
        timeslice part u;
    }
    action act {
        timeslice action w;
    }
    item i {
        snapshot item x;
    }
}
//! error occurrence-usage-portion-kind 2:5 Portion occurrence must be owned an occurrence definition or usage
