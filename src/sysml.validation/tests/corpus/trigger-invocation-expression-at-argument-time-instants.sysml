package TriggerAtTimeInstants {
    private import Time::TimeInstantValue;
    action def Schedule {
        attribute launch : TimeInstantValue;
        action instant accept at launch;
        action later accept at launch + 5 [SI::s];
        action earlier accept at launch - 5 [SI::s];
        action nested accept at launch + 5 [SI::s] - 2 [SI::s];
        action plus accept at +launch;
        action minus accept at -launch;
        action between accept at launch - launch;
        action scaled accept at launch + 2;
        action waiting accept after launch;
        part clock : Time::Clock;
        action chained accept at clock.currentTime;
        action selected accept at (launch, launch).?{ in t; true };
    }
}
//! error trigger-invocation-expression-at-argument 10:32 An at expression must be a TimeInstantValue
//! error trigger-invocation-expression-at-argument 11:34 An at expression must be a TimeInstantValue
//! error trigger-invocation-expression-at-argument 12:33 An at expression must be a TimeInstantValue
//! error trigger-invocation-expression-after-argument 13:37 An after expression must be a DurationValue
//! error trigger-invocation-expression-at-argument 16:35 An at expression must be a TimeInstantValue
