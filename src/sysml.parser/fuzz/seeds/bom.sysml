package P {
  part def A;
  part a : A;
}
