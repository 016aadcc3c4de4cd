#pragma once
// Relationship ends and how they are set.
//
// Shape: an end (OwnedNodeReference<T>) is an element pointer and a ReferenceLink. It is empty (null,
// none), owned (element, none: the relationship is the element's parent) or referenced (element, a
// link registered with the reference layer). RelatedElementOptions say whether a setter owns or
// references its element and by which identifier (NameID) a reference names it. ReferenceMetadata
// of a relationship end carries the end (0 source, 1 target) and the NameID in its 32-bit part.

#include <cstdint>
#include <optional>

#include "basic_parser/reference_link.hpp"
#include "sysml.model/metaclass.hpp"

namespace norvex::sysml {

class Element;

enum class NameID : std::uint8_t { Short = 0, Regular = 1 };

enum class VisibilityKind : std::uint8_t { Private = 0, Protected = 1, Public = 2 };

struct RelatedElementOptions {
  std::uint8_t flags = 0;  // bit 0: owned
  NameID name = NameID::Regular;

  static constexpr RelatedElementOptions owning() noexcept { return {1, NameID::Regular}; }
  static constexpr RelatedElementOptions referencing(NameID name = NameID::Regular) noexcept {
    return {0, name};
  }
  constexpr bool owned() const noexcept { return (flags & 1) != 0; }
};

enum class RelationshipEnd : std::uint8_t { Source = 0, Target = 1 };

constexpr ReferenceMetadata relationship_end_metadata(RelationshipEnd end, NameID name) noexcept {
  return ReferenceMetadata{static_cast<std::uint32_t>(end) | (static_cast<std::uint32_t>(name) << 8), 0, 0};
}
constexpr RelationshipEnd end_of(ReferenceMetadata m) noexcept {
  return (m.slot & 0xFF) != 0 ? RelationshipEnd::Target : RelationshipEnd::Source;
}
constexpr NameID name_of(ReferenceMetadata m) noexcept { return static_cast<NameID>((m.slot >> 8) & 0xFF); }

template <class T>
struct OwnedNodeReference {
  T* node = nullptr;
  ReferenceLink link = ReferenceLink::none();

  bool empty() const noexcept { return node == nullptr; }
  bool owned() const noexcept { return node != nullptr && link.is_none(); }
  bool referenced() const noexcept { return node != nullptr && !link.is_none(); }
  void clear() noexcept {
    node = nullptr;
    link = ReferenceLink::none();
  }
};

}  // namespace norvex::sysml
