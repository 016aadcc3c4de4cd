package AssociationBinarySpecialization {
    part def A;
    connection def Binary {
        end part a : A;
        end part b : A;
    }
    connection def Three :> Binary {
        end part a : A;
        end part b : A;
        end part c : A;
    }
    connection def Four :> Binary {
        end part a : A;
        end part b : A;
        end part c : A;
        end part d : A;
    }
    connection def Nary {
        end part a : A;
        end part b : A;
        end part c : A;
    }
}
//! error association-binary-specialization 12:5 Binary association cannot have more than two ends
//!   related 15:9 Extraneous end declared here
//!   related 16:9 Extraneous end declared here
//! error association-binary-specialization 7:5 Binary association cannot have more than two ends
//!   related 10:9 Extraneous end declared here
