package RedefinitionDirectionConformance {
    port def A {
        in attribute a;
        inout attribute io;
    }
    part def P {
        port b : A {
            out attribute :>> a;
        }
        port c : ~A {
            out attribute :>> a;
        }
        port d : A {
            attribute :>> io;
        }
        port e : A {
            in attribute :>> a;
            out attribute :>> io;
        }
    }
}
//! error redefinition-direction-conformance 14:27 Redefining feature must have a compatible direction
//!   related 14:13 Redefining feature has a direction of none, expected inout
//!   related 4:9 Redefined feature direction here
//! error redefinition-direction-conformance 8:31 Redefining feature must have a compatible direction
//!   related 8:13 Redefining feature has a direction of out, expected in
//!   related 3:9 Redefined feature direction here
