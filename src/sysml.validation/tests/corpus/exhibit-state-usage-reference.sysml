package ExhibitStateUsageReference {
    part def Robot {
        action move;
        state idle;
        exhibit state busy;
        exhibit move;
        exhibit idle;
        exhibit busy;
    }
}
//! error exhibit-state-usage-reference 6:17 An exhibit state must reference another state
//!   related 3:16 Referenced ActionUsage declared here
