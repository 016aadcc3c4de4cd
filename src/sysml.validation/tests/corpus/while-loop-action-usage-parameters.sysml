package WhileLoopActionUsageParameters {
    action def Pump {
        attribute full : ScalarValues::Boolean;
        action fill;
        while not full {
            perform fill;
        }
        loop {
            perform fill;
        } until full;
    }
}
