package TypeErrorSatisfiedChain {
    part def Engine;
    part def Wheel;
    part def Vehicle {
        part engine : Engine;
        part wheel : Wheel;
    }
    requirement engineSpecification {
        subject engine : Engine;
    }
    part context {
        part vehicle : Vehicle;
        // The chain conforms to what its last feature conforms to.
        satisfy engineSpecification by vehicle.engine;
        satisfy engineSpecification by vehicle.wheel;
    }
}
