#pragma once
// The generic conversions that the protocol records build on, beside the JSON library's own
// conversions of arrays (std::pmr::vector), optional values, or-types (std::variant, alternatives
// tried in order, std::monostate for null), pairs (std::tuple), strings, numbers and free JSON:
// the owning-pointer pair of records that contain themselves, and the member readers that the
// generated readers share.

#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <boost/system/result.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "protocol/error.hpp"
#include "protocol/types.hpp"
#include "protocol/url.hpp"

namespace norvex::protocol {

// An owning pointer stands for a record that holds a record of its own type. Empty is JSON null;
// otherwise the pointee's own JSON. The pointee is allocated with plain new.
template <class T>
void tag_invoke(boost::json::value_from_tag, boost::json::value& jv, const std::unique_ptr<T>& pointer) {
  if (pointer == nullptr) {
    jv = nullptr;
    return;
  }
  boost::json::value_from(*pointer, jv);
}

// JSON null reads as an empty pointer; anything else is read by T's reader, whose error is handed on.
template <class T>
boost::system::result<std::unique_ptr<T>> tag_invoke(boost::json::try_value_to_tag<std::unique_ptr<T>>,
                                                     const boost::json::value& jv) {
  if (jv.is_null()) return std::unique_ptr<T>();
  auto pointee = boost::json::try_value_to<T>(jv);
  NORVEX_PROTOCOL_CHECK_SITE(pointee_failed);
  if (!pointee) return propagate_error(pointee.error(), pointee_failed);
  return std::make_unique<T>(std::move(*pointee));
}

// A required integer member: absent fails at `absent`; present, by the integer rules (an integral
// double is taken, anything beyond 64 bits or fractional fails with not_exact, any other kind with
// not_number).
boost::system::result<std::int64_t> read_integer_member(const boost::json::object& object,
                                                        std::string_view key,
                                                        const boost::source_location& absent);
boost::system::result<std::uint64_t> read_uinteger_member(const boost::json::object& object,
                                                          std::string_view key,
                                                          const boost::source_location& absent);

// A required free-JSON member: absent reads as JSON null, anything present (null included) as a
// copy on the storage of the JSON read. It never fails.
boost::system::result<LSPAny> read_any_member(const boost::json::object& object, std::string_view key,
                                              const boost::source_location& absent);

// An optional free-JSON member. Deliberately asymmetric: absent reads as an engaged JSON null, an
// explicit null as empty, anything else as an engaged copy. A record read without the key is
// therefore written back with the key set to null, and one read with null without the key.
boost::system::result<std::optional<LSPAny>> read_optional_any_member(const boost::json::object& object,
                                                                      std::string_view key,
                                                                      const boost::source_location& absent);

}  // namespace norvex::protocol
