package M {
  metadata def Tag;
  part def T;
  part def U :> T;
  part t : U { @Tag; }
  attribute a = if @T ? 1 else (as U) ?? 2;
  attribute b = (1, istype T, t @@ Tag)#(3);
  attribute c = t meta Tag;
  attribute d = t.metadata as Tag;
}
