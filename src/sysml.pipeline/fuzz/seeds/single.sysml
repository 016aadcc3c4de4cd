package Single {
  part def S { attribute s; }
  part t : S { attribute u :> s; }
}
