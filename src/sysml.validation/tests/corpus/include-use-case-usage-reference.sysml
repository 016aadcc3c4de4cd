package IncludeUseCaseUsageReference {
    attribute a;
    use case v;
    use case u {
        include a;
        include v;
        include use case own;
    }
}
//! error include-use-case-usage-reference 5:17 An include use case usage must reference another use case usage
//!   related 2:15 Referenced AttributeUsage declared here
