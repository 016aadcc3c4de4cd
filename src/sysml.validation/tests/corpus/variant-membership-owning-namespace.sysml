package VariantMembershipOwningNamespace {
    part def Vehicle {
        variant part wheel;
    }
    variation part def Wheels {
        variant part small;
    }
    enum def Color {
        red;
        green;
    }
}
//! error variant-membership-owning-namespace 3:9 A variant must be an owned member of a variation
