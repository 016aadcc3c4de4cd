package AssociationRelatedTypes {
    connection def Concrete;
    abstract connection def Abstract;
    connection def FromConcrete :> Concrete;
    part def A;
    connection def Two {
        end part a : A;
        end part b : A;
    }
}
//! error association-related-types 2:5 A concrete association must have at least two related elements
