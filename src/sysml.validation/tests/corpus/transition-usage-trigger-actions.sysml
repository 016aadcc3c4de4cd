package TransitionUsageTriggerActions {
    item def Signal;
    state s {
        action b;
        state c;
        exhibit state e;
        transition first b accept sig : Signal then c;
        transition first c accept sig : Signal then c;
        transition first e accept sig : Signal then c;
        transition first b then c;
    }
}
//! error transition-usage-trigger-actions 7:28 A transition with an accepter must have a state as its source
//!   related 7:26 Source declared here
