#pragma once

// The types that the protocol codec fuzz target reads, each keyed by its name, and the split of a
// fuzz input into that key and the JSON to read. An input is "Name\n" followed by JSON: the first
// line names the type, so a seed keeps its type when types are added or reordered. A first line
// that names no type (a mutated one) still picks a type, by a hash of the line, so that no input
// is wasted.

#include <array>
#include <boost/mp11/algorithm.hpp>
#include <boost/mp11/list.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "protocol.lsp/methods.hpp"
#include "protocol.lsp/request_params.hpp"
#include "protocol.norvex/request_params.hpp"
#include "protocol/request_params.hpp"

namespace norvex::protocol::fuzzing {

namespace mp = boost::mp11;

// The records of the three protocol namespaces that the target reads.
using Decoded = mp::mp_append<::norvex::protocol::FuzzedRecords, ::norvex::protocol::lsp::FuzzedRecords,
                              ::norvex::protocol::norvex::FuzzedRecords>;
inline constexpr std::size_t decoded_count = mp::mp_size<Decoded>::value;

// The names of `Decoded`, in its order.
inline constexpr std::array<std::string_view, decoded_count> decoded_names = [] {
  std::array<std::string_view, decoded_count> names{};
  std::size_t next = 0;
  const auto append = [&](const auto& list) {
    for (const std::string_view name : list) names[next++] = name;
  };
  append(::norvex::protocol::fuzzed_record_names);
  append(::norvex::protocol::lsp::fuzzed_record_names);
  append(::norvex::protocol::norvex::fuzzed_record_names);
  return names;
}();
static_assert(std::size(::norvex::protocol::fuzzed_record_names) +
                  std::size(::norvex::protocol::lsp::fuzzed_record_names) +
                  std::size(::norvex::protocol::norvex::fuzzed_record_names) ==
              decoded_count);

namespace detail {
template <class Method>
using params_of = typename Method::Params;
template <class Method>
using has_params = mp::mp_bool<!std::is_void_v<typename Method::Params>>;
template <class T>
using is_decoded = mp::mp_contains<Decoded, T>;
}  // namespace detail

// A method whose parameters the target would not read needs the "fuzz" flag on its record's row.
static_assert(
    mp::mp_all_of<mp::mp_transform<detail::params_of,
                                   mp::mp_filter<detail::has_params, ::norvex::protocol::lsp::methods::All>>,
                  detail::is_decoded>::value,
    "every method's parameter record is read by the codec fuzz target");

// The index of the type that `name` names exactly, if any.
constexpr std::optional<std::size_t> named_type(std::string_view name) {
  for (std::size_t i = 0; i < decoded_count; ++i)
    if (decoded_names[i] == name) return i;
  return std::nullopt;
}

struct FuzzInput {
  // Index into `Decoded`.
  std::size_t type = 0;
  // Whether the first line named the type exactly.
  bool named = false;
  std::string_view json;
};

inline FuzzInput split_input(std::string_view data) {
  const std::size_t end = data.find('\n');
  const std::string_view key = data.substr(0, end);
  const std::string_view json = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
  if (const auto index = named_type(key)) return {*index, true, json};
  // FNV-1a over the line.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  return {static_cast<std::size_t>(hash % decoded_count), false, json};
}

// Calls `visit(std::type_identity<T>{})` with the type of index `type`.
template <class Visit>
void with_type(std::size_t type, Visit&& visit) {
  mp::mp_with_index<decoded_count>(
      type, [&](auto index) { visit(std::type_identity<mp::mp_at_c<Decoded, decltype(index)::value>>{}); });
}

}  // namespace norvex::protocol::fuzzing
