#pragma once
// The in-memory forms of the protocol's base type words that are not plain C++ scalars: free JSON,
// the number-or-string token, and the maps keyed by URL or by string.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/url/url.hpp>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace norvex::protocol {

// Any JSON value; read as a copy that stays on the storage of the JSON it came from.
using LSPAny = boost::json::value;
// Any JSON object.
using LSPObject = boost::json::object;
using LSPArray = std::pmr::vector<LSPAny>;

// The integer-or-string of request ids and progress tokens. The alternatives are tried in this
// order, so 7 and 7.0 both read as the signed 7, an integer above the signed range as unsigned,
// any other number as double.
using ProgressToken = std::variant<std::int64_t, std::uint64_t, double, std::pmr::string>;

struct UrlHash {
  std::size_t operator()(const boost::urls::url& url) const noexcept {
    return std::hash<boost::urls::url>{}(url);
  }
};

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Maps of the protocol's {[key: DocumentUri]: T} and {[key: string]: T} members.
template <class T>
using UrlMap = boost::unordered_flat_map<boost::urls::url, T, UrlHash>;
template <class T>
using StringMap = boost::unordered_flat_map<std::pmr::string, T, StringHash, std::equal_to<>>;

}  // namespace norvex::protocol
