package Defs {
    attribute def Mass;
    part def <v> Vehicle {
        attribute mass : Mass;
        part wheels[4] : Wheel;
        port p : ~Fuel;
    }
    part def Wheel;
    port def Fuel;
}
package Uses {
    private import Defs::*;
    part car : Vehicle {
        :>> mass = 1200;
        part w :> wheels;
    }
    attribute x = car.mass.;
    action a { first start; then done; }
    //* note */
}
