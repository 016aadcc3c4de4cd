#include "sysml.interpreter/codegen.hpp"

namespace norvex::sysml::vm {

StaticType static_type_of_constant(const Value& value) { return static_type_for_display(value); }

Address NullCodegen::make_constant(Value value) {
  return Address::make(static_type_of_constant(value), AddressPointer::make(AddressMode::Constant));
}

Address NullCodegen::make_self() {
  return Address::make({StaticKind::element, MultiplicityClass::any}, self_location);
}

Address NullCodegen::allocate_temporary(const StaticType& type) {
  return Address::make(type, AddressPointer::make(AddressMode::Temporary));
}

}  // namespace norvex::sysml::vm
