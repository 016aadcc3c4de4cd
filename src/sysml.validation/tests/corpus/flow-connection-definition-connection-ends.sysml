package FlowDefinitionConnectionEnds {
    flow def F {
        end a;
        end b;
        end c;
    }
    flow def G {
        end a;
        end b;
    }
    flow def H :> G {
        end x;
    }
    flow def Three {
        end p;
        end q;
        end r;
    }
    flow def Inherits :> Three {
        end s;
    }
}
//! error flow-connection-definition-connection-ends 2:5 Flow definition may have at most two end features
//!   related 5:9 Extraneous owned end feature declared here
//! error flow-connection-definition-connection-ends 14:5 Flow definition may have at most two end features
//!   related 17:9 Extraneous owned end feature declared here
//! error flow-connection-definition-connection-ends 19:5 Flow definition may have at most two end features
//!   related 17:9 Extraneous inherited end feature declared here
