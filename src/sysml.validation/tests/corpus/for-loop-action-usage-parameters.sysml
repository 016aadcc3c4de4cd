package ForLoopActionUsageParameters {
    action def Count {
        for i in (1, 2, 3) {
            action step;
        }
    }
}
