package TransitionUsageSuccession {
    part off;
    state s {
        state a;
        state on;
        transition first a then off;
        transition first a then on;
    }
}
//! error transition-usage-succession 6:33 A transition succession must target an action usage
//!   related 2:10 Succession target declared here
