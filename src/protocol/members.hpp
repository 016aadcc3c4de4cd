#pragma once
// The member steps that every generated record reader and writer is made of, and the few hand-written
// readers that follow the same rules. A reader step returns the member's value or its error, located
// at the sites that the record's reader declares, so that every check keeps a location of its own.

#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/json/string_view.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "protocol/conversions.hpp"
#include "protocol/error.hpp"

namespace norvex::protocol::members {

using Site = boost::source_location;

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// Readers return each member's value by itself: the record is built from the values at the end,
// so that free JSON moved into it keeps the storage of the JSON it was copied from (assigning
// it would copy it onto the default storage).

// Converts a present member value; a failure is handed on at `failed`.
template <class T>
boost::system::result<T> read_present(const boost::json::value& value, const Site& failed) {
  auto result = boost::json::try_value_to<T>(value);
  if (!result) return {boost::system::in_place_error, propagate_error(result.error(), failed)};
  return result;
}

// A required member: absent fails at `absent`; null goes to the member's reader like any value.
template <class T>
boost::system::result<T> read_required(const boost::json::object& object, std::string_view key,
                                       const Site& absent, const Site& failed) {
  const boost::json::value* value = object.if_contains(key);
  if (value == nullptr) return {boost::system::in_place_error, invalid_argument_error(absent)};
  return read_present<T>(*value, failed);
}

// A required member whose record has no required member: absent gives the default record and the
// reading goes on; present (null included) goes to the record's reader.
template <class T>
boost::system::result<T> read_defaulted(const boost::json::object& object, std::string_view key,
                                        const Site& failed) {
  const boost::json::value* value = object.if_contains(key);
  if (value == nullptr) return T();
  return read_present<T>(*value, failed);
}

// An optional or nullable member, `M` being std::optional<T> or std::variant<std::monostate, ...>.
// Absent is empty. Null is empty for an optional; an or-type reads a present value, null
// included, by its trial, in which null is std::monostate.
template <class M>
boost::system::result<M> read_optional(const boost::json::object& object, std::string_view key,
                                       const Site& failed) {
  const boost::json::value* value = object.if_contains(key);
  if (value == nullptr) return M();
  if constexpr (is_optional<M>) {
    if (value->is_null()) return M();
    auto result = read_present<typename M::value_type>(*value, failed);
    if (!result) return {boost::system::in_place_error, result.error()};
    return M(std::in_place, std::move(*result));
  } else {
    return read_present<M>(*value, failed);
  }
}

// An optional member whose type is a record template's parameter: free JSON keeps its own rule
// (absent reads as an engaged null), any other type reads as an optional member.
template <class M>
boost::system::result<M> read_optional_parameter(const boost::json::object& object, std::string_view key,
                                                 const Site& failed) {
  if constexpr (std::is_same_v<typename M::value_type, boost::json::value>) {
    return read_optional_any_member(object, key, failed);
  } else {
    return read_optional<M>(object, key, failed);
  }
}

// A member fixed to one string: absent fails at `absent`, a non-string with the JSON library's
// not_string, another string (compared exactly) at `mismatch`.
inline boost::system::error_code read_literal(const boost::json::object& object, std::string_view key,
                                              std::string_view literal, const Site& absent,
                                              const Site& mismatch) {
  const boost::json::value* value = object.if_contains(key);
  if (value == nullptr) return invalid_argument_error(absent);
  auto text = boost::json::try_value_to<boost::json::string_view>(*value);
  if (!text) return propagate_error(text.error(), mismatch);
  if (std::string_view(text->data(), text->size()) != literal) return invalid_argument_error(mismatch);
  return {};
}

// Makes `jv` an object (keeping the members of one that is already there, as the writers of the
// records it extends left them) and reserves room for `own_members` more when there are two or more.
inline boost::json::object& prepare_object(boost::json::value& jv, std::size_t own_members) {
  if (!jv.is_object()) jv.emplace_object();
  boost::json::object& object = jv.get_object();
  if (own_members >= 2) object.reserve(object.size() + own_members);
  return object;
}

// Builds the member's JSON on the object's storage and stores it under `key`, replacing a member
// of that name.
template <class T>
void write_member(boost::json::object& object, std::string_view key, const T& value) {
  object.insert_or_assign(key, boost::json::value_from(value, object.storage()));
}

// Optional members are left out when empty.
template <class T>
void write_optional(boost::json::object& object, std::string_view key, const std::optional<T>& value) {
  if (value) write_member(object, key, *value);
}

template <class... Ts>
void write_optional(boost::json::object& object, std::string_view key,
                    const std::variant<std::monostate, Ts...>& value) {
  if (value.index() != 0) write_member(object, key, value);
}

inline void write_literal(boost::json::object& object, std::string_view key, std::string_view literal) {
  object.insert_or_assign(key, boost::json::string(literal, object.storage()));
}

}  // namespace norvex::protocol::members
