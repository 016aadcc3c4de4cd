package FeatureCrossingSpecialization {
    part def B {
        attribute x : B;
    }
    connection def C {
        end part a : B;
        end [1] part b : B crosses a.x;
    }
}
//! error feature-crossing-specialization 7:36 Must cross the owned cross feature
//!   related 7:13 Owned cross feature declared here
