package P {
  part def A {    attribute x : Real;

  }
  part a : A {
    doc /* lineline
line
 */  }}
