#include "sysml.validation/adapters.hpp"

namespace norvex::sysml::detail {

ValidationRule::NodeFilter parse_node_mask(std::string_view mask) {
  if (mask.size() != metaclass_count) throw std::invalid_argument("invalid node mask length");
  ValidationRule::NodeFilter filter;
  for (std::size_t k = 0; k < metaclass_count; ++k) {
    const char c = mask[metaclass_count - 1 - k];
    if (c != '0' && c != '1') throw std::invalid_argument("invalid bitset char");
    filter.set(k, c == '1');
  }
  return filter;
}

}  // namespace norvex::sysml::detail
