package Base {
  part def Engine {
    attribute power : ScalarValues::Real;
    port fuel;
  }
  part def Wheel;
}
---
package Vehicles {
  public import Base::*;
  part def Car {
    part engine : Engine;
    part wheels : Wheel[4];
    attribute p = engine.power;
  }
}
---
package Uses {
  private import Vehicles::*;
  part myCar : Car {
    attribute total = engine.power * 2;
  }
}
---
package Base {
  part def Engine {
    attribute power : ScalarValues::Integer;
  }
  part def Wheel { attribute size; }
}
