package Defs {
  part def A { attribute a : A; attribute n : ScalarValues::Integer; }
  part y : A;
}
---
package Users {
  import Defs::*;
  attribute x = y.a.a.a.n;
  part z :> y { attribute redefines n = 3; }
}
---
  attribute missing = nowhere.a.a;
