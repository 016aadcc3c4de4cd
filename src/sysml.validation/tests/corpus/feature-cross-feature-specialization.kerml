package FeatureCrossFeatureSpecialization {
    classifier A {
        feature x : A;
        feature y : A;
    }
    assoc R {
        end feature a : A;
        end feature b : A crosses a.x;
    }
    assoc S specializes R {
        end feature c : A redefines a;
        end feature d : A redefines b crosses c.y;
    }
}
//! error feature-cross-feature-specialization 12:47 Cross feature must specialize redefined end cross features
//!   related 3:9 Does not conform to FeatureCrossFeatureSpecialization::A::x
//!   related 12:37 FeatureCrossFeatureSpecialization::R::b is redefined here
