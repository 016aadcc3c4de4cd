package Self {
  part def A { part b : B; }
  part def B :> A;
  part x : A { part :>> b : Self::B::b; }
  part y : x.b.b;
}
