#pragma once
// The classification of the keys of JSON element objects for the reader: `AttributeCategory` and the
// 32-bit payload that goes with it (`AttributeCode`), the node attribute under which a referenced element is
// recorded, and `AttributeMap`, the flat map from key text to code. Two process-wide maps exist, built from
// key tables generated out of the model's property table: the standard map (camelCase names) and the
// internal map (the snake_case names of the programming interface).

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "sysml.model/generated/types.hpp"
#include "sysml.serde/generated/reader_enums.hpp"

namespace norvex::sysml::serde {

enum class AttributeCategory : std::uint8_t {
  // A data value of the element; the payload's low byte is the `DataAttribute`.
  data = 0,
  // A reference to another element; the payload's low three bytes are the `NodeAttribute`.
  node = 1,
  // Accepted, the value is not read.
  ignored = 2,
  // The element's owned elements; with bit 8 set, only when the element is of the metaclass in the low
  // byte or a subtype.
  owned = 3,
  // The value of a literal expression (the data attribute `literal`).
  literal = 4,
  // A reference as for `node`, only on exactly the metaclass in bits 24 to 31.
  node_exact = 5,
  // The same, on that metaclass or a subtype.
  node_subtypes = 6,
};

struct AttributeCode {
  std::uint32_t payload = 0;
  AttributeCategory category = AttributeCategory::ignored;
  friend constexpr bool operator==(const AttributeCode&, const AttributeCode&) = default;
};

// The role of a referenced element: its slot (meaningful when has_slot), and whether the value is the
// element's owned elements rather than a reference.
struct NodeAttribute {
  NodeSlot slot = NodeSlot::crossing_feature;
  bool has_slot = false;
  bool owned = false;

  static constexpr NodeAttribute from_payload(std::uint32_t payload) noexcept {
    return {static_cast<NodeSlot>(payload & 0xFFu), ((payload >> 8) & 0xFFu) != 0,
            ((payload >> 16) & 0xFFu) != 0};
  }
  friend constexpr bool operator==(const NodeAttribute&, const NodeAttribute&) = default;
};

// The metaclass of the condition of a category 3, 5 or 6 code.
constexpr Types owned_condition_type(std::uint32_t payload) noexcept {
  return static_cast<Types>(payload & 0xFFu);
}
constexpr bool has_owned_condition(std::uint32_t payload) noexcept { return (payload & 0x100u) != 0; }
constexpr Types node_condition_type(std::uint32_t payload) noexcept {
  return static_cast<Types>(payload >> 24);
}

// One entry of a key table: the key text (static) and its code.
struct KeyTableEntry {
  std::string_view key;
  AttributeCode code;
};

// 64-bit FNV-1a over the key's bytes; the map mixes the result further.
struct Fnv1aHash {
  using is_transparent = void;
  constexpr std::size_t operator()(std::string_view text) const noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
      hash ^= c;
      hash *= 0x100000001b3ull;
    }
    return static_cast<std::size_t>(hash);
  }
};

class AttributeMap {
 public:
  AttributeMap() = default;
  // Inserts the entries in order; the first entry of a key wins.
  explicit AttributeMap(std::span<const KeyTableEntry> entries);

  // The code of the key (exact, case-sensitive comparison), or none.
  std::optional<AttributeCode> find(std::string_view key) const noexcept {
    auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }
  std::size_t size() const noexcept { return map_.size(); }

 private:
  boost::unordered_flat_map<std::string_view, AttributeCode, Fnv1aHash, std::equal_to<>> map_;
};

// The maps of camelCase and of snake_case keys, built on first use and kept until the process ends.
const AttributeMap& standard_attribute_map();
const AttributeMap& internal_attribute_map();

// The generated tables behind them (420 entries each; entry i of both has the same code).
std::span<const KeyTableEntry> standard_key_table() noexcept;
std::span<const KeyTableEntry> internal_key_table() noexcept;

// The metaclass of the name (exact comparison), or none.
std::optional<Types> metaclass_by_name(std::string_view name) noexcept;

}  // namespace norvex::sysml::serde
