package CorpusAliasCycle {
    alias self for self;
    alias a for b;
    alias b for a;
    part def Wheel;
    alias W for Wheel;
    part w : W;
    part v : self;
}
//! error reference-error 2:20 'self' is an alias whose target could not be resolved.
//! error reference-error 3:17 'b' is an alias whose target could not be resolved.
//! error reference-error 4:17 'a' is an alias whose target could not be resolved.
//! error reference-error 8:14 'self' is an alias whose target could not be resolved.
