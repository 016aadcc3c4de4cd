package PartTypings {
    item def I;
    part def Q {
        part p : I;
        part q;
        part r : Q;
        part s : I, Q;
    }
}
//! error part-usage-part-definition 4:9 A part must be typed by at least one part definition
