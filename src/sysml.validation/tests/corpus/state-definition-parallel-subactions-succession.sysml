package StateDefinitionParallelSubactionsSuccession {
    state def Busy parallel {
        state heating;
        state cooling;
        first heating then cooling;
        succession named first heating then cooling;
    }
}
//! error state-definition-parallel-subactions 5:9 A parallel state cannot have successions or transitions
//! error state-definition-parallel-subactions 6:9 A parallel state cannot have successions or transitions
