package CorpusClean {
    part def Vehicle {
        attribute mass : ScalarValues::Real;
        part engine : Engine;
    }
    part def Engine;
    part car : Vehicle;
}
