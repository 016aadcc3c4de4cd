package StateUsageParallelSubactions {
    state machine parallel {
        state left;
        state right;
        transition first left then right;
        state nested {
            state inner;
            state outer;
            transition first inner then outer;
        }
    }
}
//! error state-usage-parallel-subactions 5:9 A parallel state cannot have successions or transitions
