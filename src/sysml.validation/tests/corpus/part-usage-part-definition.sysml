package PartTypings {
    item def I;
    part def Q {
        part p : I;
        part q;
        part r : Q;
        part s : I, Q;
    }
}
