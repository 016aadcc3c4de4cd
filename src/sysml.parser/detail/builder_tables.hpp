#pragma once
// The shapes of the model builder's tables. The rows themselves are generated from builder_tables.json
// by tools/generate_builder_tables.py (generated/builder_tables.cpp): the field-name lists of both
// languages, the dispatch of every field to its step, the target sets of relationships, the owned-member,
// member-list, relationship-list and end tables, and every KindSet they use. The construction routines
// of the builder read a row and do the work; nothing here depends on one metaclass.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "basic_parser/source_file_builder.hpp"
#include "sysml.model/member_accessor.hpp"
#include "sysml.parser/kind_set.hpp"

namespace norvex::sysml {

class Element;
class ModelBuilder;
class Type;
class Relationship;

namespace detail {

// One dedicated member slot of the catalogue: where an owner keeps it (null when the owner's metaclass
// declares no such slot) and how the model writes it.
struct SlotRow {
  std::string_view name;
  Relationship** (*access)(Element& owner) noexcept;
  MemberSlotTraits traits;
};

// A member held in a slot through a membership (`build_owned_member`).
struct OwnedMemberRow {
  std::string_view name;
  // The metaclass the syntax child must have.
  Types child;
  const KindSet* accepted;
  const SlotRow* slot;
  // The relationship that connects owner and member.
  Types relationship;
  // Earlier parameter slots filled with an empty parameter while they are empty.
  std::span<const SlotRow* const> fill_first;
  // Parameter slots that always receive a new empty parameter first.
  std::span<const SlotRow* const> refill;
};

// The owner lists that member-list items go to; each list's own rules decide what it accepts.
enum class MemberList : std::uint8_t {
  namespace_prefixes,
  dependency_prefixes,
  connector_ends,
  flow_messages
};

// A member appended to a list of the owner through a relationship (`build_member_list_item`).
struct MemberListRow {
  std::string_view name;
  Types child;
  // The field of the child that holds the member: "target", or "source" for annotations.
  bool source_field;
  ReferenceMetadata options;
  const KindSet* accepted;
  MemberList list;
  Types relationship;
};

// The related-elements lists that relationships built with `build_relationship` are added to.
enum class RelationshipList : std::uint8_t { children, heritage, type_relationships, annotations };

struct RelationshipListRow {
  std::string_view name;
  const KindSet* allowed;
  RelationshipList list;
};

// How one end of a type relationship declared on its own is read.
enum class EndForm : std::uint8_t {
  // A reference, or an owned feature (a feature chain).
  type,
  feature,
  // References only; anything else leaves the end unset.
  classifier,
  type_reference,
  feature_reference,
};

struct EndRow {
  EndForm source;
  EndForm target;
  // Sets one end of a relationship of the row's metaclass to a referenced element or, with `owned`, to an
  // element it owns; false when the relationship's ends are its owner's.
  bool (*assign)(Element& relationship, bool source, Type& element, bool owned);
};

// The model builder's options (first, second, third byte) as the model's reference metadata: the end
// that the resolved element fills, the name the reference uses, and the global flag.
constexpr ReferenceMetadata reference_options(std::uint8_t end, std::uint8_t name,
                                              std::uint8_t global) noexcept {
  return ReferenceMetadata{static_cast<std::uint32_t>(end) | (static_cast<std::uint32_t>(name) << 8), 0,
                           global};
}
inline constexpr ReferenceMetadata target_options = reference_options(1, 1, 0);
inline constexpr ReferenceMetadata source_options = reference_options(0, 1, 0);

// The generated tables.
extern const std::array<std::string_view, 65> sysml_field_names;
extern const std::array<std::string_view, 43> kerml_field_names;
// The field labels of the unsupported-field report, by SysML and KerML field code.
extern const std::array<std::string_view, 65> sysml_field_labels;
extern const std::array<std::string_view, 43> kerml_field_labels;

// The rows that the builder's own routines read: the members of assignments and transitions, and the
// annotation list of `about`.
extern const OwnedMemberRow referent_member_row;
extern const OwnedMemberRow transition_source_row;
extern const RelationshipListRow annotations_list;

// The expected targets of a relationship metaclass; null for metaclasses that are no concrete
// relationship.
const KindSet* target_set_of(Types relationship) noexcept;
// The end forms of a type relationship metaclass declared on its own; null for the others.
const EndRow* end_row_of(Types relationship) noexcept;
// The list that a relationship met without an owner is added to, by the relationship's kind.
const RelationshipListRow* holder_list_of(Types relationship) noexcept;

// The field steps: the support test, then the action for the element's metaclass.
Element* assign_sysml_field(ModelBuilder& builder, Element& element, const CstNode& child,
                            std::uint16_t code);
Element* assign_kerml_field(ModelBuilder& builder, Element& element, const CstNode& child,
                            std::uint16_t code);

}  // namespace detail

// The sets that the builder names in its own steps.
namespace kind_sets {
extern const KindSet annotation_sources;
extern const KindSet relationship_body;
extern const KindSet feature;
extern const KindSet type;
extern const KindSet classifier;
extern const KindSet element;
extern const KindSet expression;
}  // namespace kind_sets

}  // namespace norvex::sysml
