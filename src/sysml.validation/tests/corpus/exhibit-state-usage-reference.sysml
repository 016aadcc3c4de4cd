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
//! warning namespace-distinguishability 6:9 Member name 'move' shadows ExhibitStateUsageReference::Robot::move
//!   related 3:16 First declared here
//! warning namespace-distinguishability 7:9 Member name 'idle' shadows ExhibitStateUsageReference::Robot::idle
//!   related 4:15 First declared here
//! warning namespace-distinguishability 8:9 Member name 'busy' shadows ExhibitStateUsageReference::Robot::busy
//!   related 5:23 First declared here
