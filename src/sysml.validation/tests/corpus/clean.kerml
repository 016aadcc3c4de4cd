package CorpusCleanKerML {
    classifier Vehicle {
        feature mass : ScalarValues::Real;
    }
    feature car : Vehicle;
}
