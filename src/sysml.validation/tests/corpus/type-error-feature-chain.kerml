package TypeErrorFeatureChain {
    classifier Engine;
    classifier Wheel;
    classifier Vehicle {
        feature engine : Engine;
        feature wheel : Wheel;
    }
    feature vehicle : Vehicle;
    feature motor subsets vehicle.engine;
    feature rim subsets vehicle.wheel;
    // A feature that subsets a chain conforms to what the chain's last feature conforms to.
    feature e : Engine = motor;
    feature f : Engine = rim;
}
//! error type-error 13:26 TypeErrorFeatureChain::rim does not conform to TypeErrorFeatureChain::Engine
