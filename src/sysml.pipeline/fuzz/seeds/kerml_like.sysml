package Actions {
  action def Drive {
    in attribute speed : ScalarValues::Real;
    action start;
    then action cruise;
  }
}
---
package Plan {
  import Actions::*;
  action trip : Drive {
    attribute limit = speed + 10;
  }
  state def Moving { entry action Drive; }
}
---
state def Moving { entry; then done; }
