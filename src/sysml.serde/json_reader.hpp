#pragma once
// The JSON model reader: a parsed JSON array of flat element objects read into the accepter's document.
// The index pass creates and registers one element per object (or reuses the document's root namespace),
// the root is chosen among them, and the ownership walk decodes, depth first on an explicit stack, every
// object that owned references reach from the root. Only the index pass can fail; everything else is a
// message with its JSON pointer.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sysml.serde/deserializer.hpp"

namespace norvex::sysml::serde {

// The owner key that root inference follows, in both forms; the form found in the first object examined
// holds for the rest of the read.
struct ParentKey {
  std::string_view key;
  bool chosen = false;
  std::string_view standard;
  std::string_view internal;
};

// One entry of the walk stack: the child records of an element being walked and the next one to examine.
struct WalkFrame {
  const LevelRecord* level = nullptr;
  std::uint64_t cursor = 0;
  // The array index of the element.
  std::uint64_t index = 0;
};

// Where a reference object stands: the element's array index, the member key and, inside an array value,
// the position.
struct ItemSource {
  std::uint64_t index = 0;
  std::string_view key;
  std::optional<std::uint64_t> position;

  Location location() const noexcept {
    auto l = Location::member(index, key);
    l.position = position;
    return l;
  }
};

namespace JsonReader {

// Which key map suits the bound array: the standard one when its first object has "ownedRelatedElement" or
// "ownedRelationship" or any key with an ASCII capital, the internal one otherwise; none without a first
// object.
const AttributeMap* attribute_hint(const boost::json::array& array);

// Ends a read that the index pass refused: releases the elements it created (not the kept root namespace),
// empties the identifier map and element list, and gives the formatted message.
std::string fail_read(DeserializationAccepter& accepter, const Element* keep, fmt::string_view format,
                      fmt::format_args args);

class Reader final : public serde::Reader {
 public:
  // Both are borrowed and must outlive every read.
  Reader(std::vector<WalkFrame>& stack, const boost::json::array& array) noexcept
      : stack_(&stack), array_(&array) {}

  std::expected<RootElement, std::string> read(DeserializationAccepter& accepter,
                                               const AttributeMap& map) override;

  const AttributeMap* attribute_hint() const { return JsonReader::attribute_hint(*array_); }

  // The owner of the indexed element `index` through the key, or none.
  std::optional<RootElement> try_infer_owner(DeserializationAccepter& accepter,
                                             const boost::json::object& object, ParentKey& key,
                                             std::uint64_t index) const;

  // Decodes the members of the object for the element on top of the frame stack, then pushes its walk frame.
  void parse_item(DeserializationAccepter& accepter, const boost::json::object& object, std::uint64_t index);
  // Validates one reference object and records it resolved or pending.
  void parse_reference(DeserializationAccepter& accepter, const ItemSource& source,
                       const boost::json::object& object, NodeAttribute attribute);

 private:
  std::optional<std::uint64_t> choose_root(DeserializationAccepter& accepter);
  void walk(DeserializationAccepter& accepter, std::uint64_t root);
  void parse_array(DeserializationAccepter& accepter, std::uint64_t index, std::string_view key,
                   const boost::json::array& items, AttributeCode code);

  std::vector<WalkFrame>* stack_;
  const boost::json::array* array_;
};

}  // namespace JsonReader

}  // namespace norvex::sysml::serde
