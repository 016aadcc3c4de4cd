package ConstructorInheritedFeatures {
    struct Signal {
        feature monitor : ScalarValues::Integer[1];
    }
    struct TimedSignal :> Signal {
        feature time : ScalarValues::Integer[1];
        private feature hidden : ScalarValues::Integer[1];
    }
    // Arguments past the owned public features bind the inherited ones.
    feature signal : TimedSignal[1] = new TimedSignal(1, 2);
}
