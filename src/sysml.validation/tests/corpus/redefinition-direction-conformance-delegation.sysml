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
    interface def FuelLine {
        end supplier : FuelPort;
        end consumer : ~FuelPort;
        flow supplier.fuel to consumer.fuel;
    }
    part def Site {
        part source : Tank;
        part sink : Tank;
        flow source.fuelOut.fuel to sink.fuelIn.fuel;
        flow source.fuelIn.fuel to sink.fuelOut.fuel;
    }
}
//! error redefinition-direction-conformance 21:22 Redefining feature must have a compatible direction
//!   related 21:22 Redefining feature has a direction of out, expected in
//!   related 4:9 Redefined feature direction here
//! error redefinition-direction-conformance 32:28 Redefining feature must have a compatible direction
//!   related 32:28 Redefining feature has a direction of out, expected in
//!   related 4:9 Redefined feature direction here
//! error redefinition-direction-conformance 32:49 Redefining feature must have a compatible direction
//!   related 32:49 Redefining feature has a direction of in, expected out
//!   related 4:9 Redefined feature direction here
