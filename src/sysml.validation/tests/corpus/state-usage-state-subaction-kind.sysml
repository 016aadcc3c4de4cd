package StateUsageStateSubactionKind {
    state machine {
        entry action start;
        do action running;
        do action walking;
    }
    part def Robot {
        exhibit state behaviour {
            exit action stop;
            exit action halt;
        }
    }
}
//! error state-usage-state-subaction-kind 5:9 A state may have at most one 'do' action
//!   related 4:9 'do' action already declared here
//! error state-usage-state-subaction-kind 10:13 A state may have at most one 'exit' action
//!   related 9:13 'exit' action already declared here
