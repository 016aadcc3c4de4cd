#include "testing/contract_capture.hpp"

namespace norvex::testing {

void throwing_contract_handler(std::string_view condition, std::source_location, fmt::string_view message,
                               fmt::format_args args) {
  throw ContractFailure(std::string{condition}, fmt::vformat(message, args));
}

}  // namespace norvex::testing
