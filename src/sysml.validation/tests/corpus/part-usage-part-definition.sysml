package PartTypings {
    item def I;
    part def Q {
        part p : I;
        part q;
        part r : Q;
        part s : I, Q;
    }
    part def R {
        item i : I;
    }
    part def S :> R {
        part :>> i;
        part t : I :> Parts::parts;
    }
}
//! error part-usage-part-definition 4:9 A part must be typed by at least one part definition
