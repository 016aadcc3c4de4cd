package StateDefinitionParallelSubactions {
    state def Operating parallel {
        state heating;
        state cooling;
        transition first heating then cooling;
    }
    state def Serial {
        state heating;
        state cooling;
        transition first heating then cooling;
    }
    state def Both parallel {
        state left;
        state right;
    }
}
//! error state-definition-parallel-subactions 5:9 A parallel state cannot have successions or transitions
