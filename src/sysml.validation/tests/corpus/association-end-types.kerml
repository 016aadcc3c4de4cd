package AssociationEndTypes {
    classifier A;
    classifier B;
    classifier SubA specializes A;
    assoc Unrelated {
        end feature x : A, B;
        end feature y : A;
    }
    assoc Related {
        end feature x : A, SubA;
        end feature y;
    }
}
//! error association-end-types 6:9 An owned Association end feature must have exactly one type
//!   related 2:16 Is typed by AssociationEndTypes::A
//!   related 3:16 Is typed by AssociationEndTypes::B
