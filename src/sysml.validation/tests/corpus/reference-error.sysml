package CorpusReferenceError {
    part def Vehicle;
    part car : Vehicel;
}
//! error reference-error 3:16 No Type named 'Vehicel' found.
