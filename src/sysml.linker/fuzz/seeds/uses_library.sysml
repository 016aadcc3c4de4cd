package Use {
  private import Parts::*;
  import Kernel::Inner::*;
  part car : Car {
    part :>> engine { part :>> cylinders; }
    attribute :>> mass;
  }
  part w : Nested::Wheel;
  part h : Parts::Hidden;
  part d : Deep;
  part missing : Nowhere::Thing;
  attribute c : Colour = Colour::red;
}
