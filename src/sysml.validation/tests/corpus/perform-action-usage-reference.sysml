package PerformActionUsageReference {
    part def Robot {
        attribute speed;
        action move;
        state idle;
        perform speed;
        perform move;
        perform idle;
        perform action weld;
    }
}
//! error perform-action-usage-reference 6:17 A perform action must reference an action usage
//!   related 3:19 Referenced AttributeUsage declared here
//! warning namespace-distinguishability 7:9 Member name 'move' shadows PerformActionUsageReference::Robot::move
//!   related 4:16 First declared here
//! warning namespace-distinguishability 8:9 Member name 'idle' shadows PerformActionUsageReference::Robot::idle
//!   related 5:15 First declared here
