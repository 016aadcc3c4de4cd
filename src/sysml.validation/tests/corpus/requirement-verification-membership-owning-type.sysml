package RequirementVerificationMembershipOwningType {
    requirement r;
    requirement q {
        verify r;
    }
    verification v {
        objective {
            verify r;
        }
    }
}
//! error requirement-verification-membership-owning-type 4:9 A requirement verification must be owned by an objective requirement usage
