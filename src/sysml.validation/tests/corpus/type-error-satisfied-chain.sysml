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
        // The subject of a satisfy redefines the requirement's subject and takes its type; a chain
        // conforms to what its last feature conforms to.
        satisfy engineSpecification by vehicle.engine;
        satisfy engineSpecification by vehicle.wheel;
        part wheel0 : Wheel;
        satisfy engineSpecification by wheel0;
    }
}
//! error type-error 16:40 TypeErrorSatisfiedChain::context::(anonymous SatisfyRequirementUsage)::engine::(anonymous FeatureReferenceExpression)::(anonymous Feature) does not conform to TypeErrorSatisfiedChain::Engine
//! error type-error 18:40 TypeErrorSatisfiedChain::context::wheel0 does not conform to TypeErrorSatisfiedChain::Engine
