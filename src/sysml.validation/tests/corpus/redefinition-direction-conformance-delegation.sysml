package DelegationFlows {
    item def Fuel;
    port def FuelPort {
        out item fuel : Fuel;
    }
    action def Consume {
        in item fuel : Fuel;
    }
    action def Produce {
        out item fuel : Fuel;
    }
    part def Tank {
        port fuelIn : ~FuelPort;
        port fuelOut : FuelPort;
        action consume : Consume;
        action produce : Produce;
        flow fuelIn.fuel to consume.fuel;
        flow produce.fuel to fuelOut.fuel;
    }
    part tank : Tank {
        flow fuelOut.fuel to consume.fuel;
    }
    part def Site {
        part source : Tank;
        part sink : Tank;
        flow source.fuelOut.fuel to sink.fuelIn.fuel;
        flow source.fuelIn.fuel to sink.fuelOut.fuel;
    }
}
