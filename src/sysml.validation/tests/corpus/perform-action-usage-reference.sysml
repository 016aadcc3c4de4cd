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
