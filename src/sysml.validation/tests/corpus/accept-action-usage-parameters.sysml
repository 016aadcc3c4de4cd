package AcceptActionUsageParameters {
    item def Signal;
    part def Receiver {
        port inlet;
        action listen {
            accept signal : Signal via inlet;
            accept Signal;
        }
    }
}
