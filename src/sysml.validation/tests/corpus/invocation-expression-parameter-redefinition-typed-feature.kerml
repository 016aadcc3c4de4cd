package InvocationOfTypedFeature {
    predicate Before {
        in earlierTime : ScalarValues::Integer[1];
        in laterTime : ScalarValues::Integer[1];
    }
    bool earlier : Before;
    class Queue {
        feature order : Before[0..*] default earlier;
        feature head : ScalarValues::Integer[1];
        // The arguments of a feature typed by a predicate bind the predicate's parameters.
        inv { order(head, head) }
    }
}
