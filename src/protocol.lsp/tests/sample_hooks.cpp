#include "protocol.lsp/tests/sample_hooks.hpp"

#include <boost/json/value_to.hpp>

#include "protocol/error.hpp"

namespace norvex::protocol::lsp::testing {

boost::system::result<std::variant<std::pmr::string, std::tuple<std::uint64_t, std::uint64_t>>>
read_sample_label(const boost::json::object& object, std::string_view key, const boost::source_location&) {
  const boost::json::value* value = object.if_contains(key);
  if (value == nullptr) return std::pmr::string();
  return boost::json::try_value_to<std::variant<std::pmr::string, std::tuple<std::uint64_t, std::uint64_t>>>(
      *value);
}

}  // namespace norvex::protocol::lsp::testing
