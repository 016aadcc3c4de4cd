package A {
  public import B::*;
  part def P :> Q { attribute x = 1; }
  part p : P;
}
---
package B {
  public import A::*;
  part def Q { attribute y : ScalarValues::Boolean; }
  part q : Q { attribute z = p.x; }
}
---
part def R :> A::P {
  attribute w :> y;
}
