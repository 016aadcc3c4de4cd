#pragma once
// The generic conversions that the protocol records build on, beside the JSON library's own
// conversions of arrays (std::pmr::vector), optional values, or-types (std::variant, alternatives
// tried in order, std::monostate for null), pairs (std::tuple), strings, numbers and free JSON:
// the maps keyed by URL or string, the owning-pointer pair of records that contain themselves, and the
// member readers that the generated readers share.

#include <boost/json/conversion.hpp>
#include <boost/json/error.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <boost/system/result.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/url/parse.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "protocol/error.hpp"
#include "protocol/types.hpp"
#include "protocol/url.hpp"

namespace norvex::protocol {
namespace detail {

// The keys of maps: a URL parsed from the member name (kept as written), or the name as a string.
template <class K>
std::optional<K> map_key(std::string_view name) {
  if constexpr (std::is_same_v<K, boost::urls::url>) {
    auto parsed = boost::urls::parse_uri_reference(name);
    if (!parsed) return std::nullopt;
    return K(*parsed);
  } else {
    return K(name);
  }
}

inline std::string_view map_key_text(const boost::urls::url& key) { return key.buffer(); }
inline std::string_view map_key_text(std::string_view key) { return key; }

}  // namespace detail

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

// The maps keyed by URL or by string ({[key: DocumentUri]: T}, {[key: string]: T}) are JSON objects.
// Reading converts each member's value first, then its name; a name that is no URI reference, and a
// name that denotes a key already read (URLs compare normalised, so "file:///a" and "FILE:///a" are
// one key), fail with errc::invalid_argument: the edits of one document are never dropped in silence.
// A key keeps its text as received, and is written back so. Written members follow the table's order.
template <class K, class T, class H, class E, class A>
void tag_invoke(boost::json::value_from_tag, boost::json::value& jv,
                const boost::unordered_flat_map<K, T, H, E, A>& map) {
  boost::json::object& object = jv.emplace_object();
  object.reserve(map.size());
  for (const auto& [key, value] : map)
    object.emplace(detail::map_key_text(key), boost::json::value_from(value, object.storage()));
}

template <class K, class T, class H, class E, class A>
boost::system::result<boost::unordered_flat_map<K, T, H, E, A>> tag_invoke(
    boost::json::try_value_to_tag<boost::unordered_flat_map<K, T, H, E, A>>, const boost::json::value& jv) {
  NORVEX_PROTOCOL_CHECK_SITE(not_object);
  const boost::json::object* object = jv.if_object();
  if (object == nullptr) return propagate_error(make_error_code(boost::json::error::not_object), not_object);
  boost::unordered_flat_map<K, T, H, E, A> map;
  map.reserve(object->size());
  for (const boost::json::key_value_pair& member : *object) {
    auto value = boost::json::try_value_to<T>(member.value());
    if (!value) return value.error();
    NORVEX_PROTOCOL_CHECK_SITE(bad_key);
    auto key = detail::map_key<K>(member.key());
    if (!key) return invalid_argument_error(bad_key);
    NORVEX_PROTOCOL_CHECK_SITE(repeated_key);
    if (!map.emplace(std::move(*key), std::move(*value)).second) return invalid_argument_error(repeated_key);
  }
  return map;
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
