#include "protocol/conversions.hpp"

#include "protocol/members.hpp"

namespace norvex::protocol {

boost::system::result<std::int64_t> read_integer_member(const boost::json::object& object,
                                                        std::string_view key,
                                                        const boost::source_location& absent) {
  // A number error already carries the JSON library's location, which stays.
  return members::read_required<std::int64_t>(object, key, absent, absent);
}

boost::system::result<std::uint64_t> read_uinteger_member(const boost::json::object& object,
                                                          std::string_view key,
                                                          const boost::source_location& absent) {
  return members::read_required<std::uint64_t>(object, key, absent, absent);
}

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
