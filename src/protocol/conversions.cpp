#include "protocol/conversions.hpp"

namespace norvex::protocol {

boost::system::result<LSPAny> read_any_member(const boost::json::object& object, std::string_view key,
                                              const boost::source_location&) {
  if (const boost::json::value* value = object.if_contains(key)) return LSPAny(*value);
  return LSPAny();
}

boost::system::result<std::optional<LSPAny>> read_optional_any_member(const boost::json::object& object,
                                                                      std::string_view key,
                                                                      const boost::source_location&) {
  const boost::json::value* value = object.if_contains(key);
  if (value == nullptr) return std::optional<LSPAny>(std::in_place);
  if (value->is_null()) return std::optional<LSPAny>();
  return std::optional<LSPAny>(std::in_place, *value);
}

}  // namespace norvex::protocol
