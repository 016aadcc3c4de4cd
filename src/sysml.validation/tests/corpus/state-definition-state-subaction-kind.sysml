package StateDefinitionStateSubactionKind {
    state def Machine {
        entry action start;
        do action run;
        exit action stop;
        entry action restart;
        exit action halt;
        exit action abort;
    }
}
//! error state-definition-state-subaction-kind 6:9 A state may have at most one 'entry' action
//!   related 3:9 'entry' action already declared here
//! error state-definition-state-subaction-kind 7:9 A state may have at most one 'exit' action
//!   related 5:9 'exit' action already declared here
//! error state-definition-state-subaction-kind 8:9 A state may have at most one 'exit' action
//!   related 5:9 'exit' action already declared here
