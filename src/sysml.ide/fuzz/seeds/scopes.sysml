package P {
    import Lib::*;
    part def A :> Lib::Vehicle {
        part x : Eng;
        attribute m = x.;
    }
    part y : 'pa';
    // comment
}
