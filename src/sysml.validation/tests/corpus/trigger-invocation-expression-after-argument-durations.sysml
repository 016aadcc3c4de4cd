package TriggerAfterDurations {
    private import ISQ::DurationValue;
    action def Wait {
        attribute timeout : DurationValue;
        attribute count : ScalarValues::Integer;
        action seconds accept after 30 [SI::s];
        action sum accept after 1 [SI::min] + 30 [SI::s];
        action difference accept after 1 [SI::min] - 30 [SI::s];
        action remainder accept after timeout % timeout;
        action reference accept after timeout;
        action product accept after 2 * 30 [SI::s];
        action metres accept after 30 [SI::m] + 30 [SI::s];
        action number accept after count;
        action instant accept at timeout;
        action flag accept when true;
    }
}
//! error trigger-invocation-expression-after-argument 11:37 An after expression must be a DurationValue
//! error trigger-invocation-expression-after-argument 12:36 An after expression must be a DurationValue
//! error trigger-invocation-expression-after-argument 13:36 An after expression must be a DurationValue
//! error trigger-invocation-expression-at-argument 14:34 An at expression must be a TimeInstantValue
