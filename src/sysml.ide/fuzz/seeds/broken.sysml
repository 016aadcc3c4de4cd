package Q {
    part v : Lib::Vehicle;
    attribute w = v.engine.;
    alias C for Lib::
