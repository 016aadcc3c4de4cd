package IfActionUsageParameters {
    action def Choose {
        attribute ready : ScalarValues::Boolean;
        if ready {
            action go;
        }
        if not ready {
            action wait;
        } else {
            action leave;
        }
    }
}
