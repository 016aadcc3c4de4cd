package SatisfyRequirementUsageReference {
    attribute a;
    requirement r;
    part p {
        satisfy a;
        satisfy r;
    }
}
//! error satisfy-requirement-usage-reference 5:17 Satisfy requirement usage must reference another requirement
//!   related 2:15 Referenced AttributeUsage declared here
