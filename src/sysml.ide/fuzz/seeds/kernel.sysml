package K {
    classifier C { feature f : C; }
    feature g : K::C;
    datatype D;
    // note
    alias A for C;
}
