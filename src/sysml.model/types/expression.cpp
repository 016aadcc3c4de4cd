#include "sysml.model/types/expression.hpp"

namespace norvex::sysml {

void Expression::reset() {
  clear_members();
  cached_result_type_.release(*this);
  Step::reset();
}

}  // namespace norvex::sysml
