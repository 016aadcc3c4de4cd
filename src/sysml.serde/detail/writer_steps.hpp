#pragma once
// The value steps of the generated per-metaclass writers: what a catalogue row's read returns (an
// element pointer or reference, a range the model visits, a list, a type walk, a text or an enumeration)
// turned into queued values or one list written through the accepter. The writers call them with the
// row's attribute key; every list step collects into the context's scratch list and leaves it empty.

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/string_id.hpp"
#include "sysml.interpreter/reflection/families.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.serde/accepter.hpp"
#include "sysml.serde/enumeration_names.hpp"
#include "sysml.serde/list_writers.hpp"

namespace norvex::sysml::serde::detail {

using ::norvex::sysml::vm::detail::as_element;

// The text of a text-valued read: strings as they are, interned names by their view, enumerations by
// their standard texts.
inline std::string_view value_text(std::string_view text) noexcept { return text; }
inline std::string_view value_text(StringID text) noexcept { return text.view(); }
inline std::string_view value_text(VisibilityKind v) noexcept {
  return enumeration_name(v, visibility_kind_names);
}
inline std::string_view value_text(TriggerKind v) noexcept { return enumeration_name(v, trigger_kind_names); }
inline std::string_view value_text(RequirementConstraintKind v) noexcept {
  return enumeration_name(v, requirement_constraint_kind_names);
}
inline std::string_view value_text(StateSubactionKind v) noexcept {
  return enumeration_name(v, state_subaction_kind_names);
}
inline std::string_view value_text(TransitionFeatureKind v) noexcept {
  return enumeration_name(v, transition_feature_kind_names);
}
inline std::string_view value_text(Operator op) noexcept { return operator_text(op); }
inline std::string_view value_text(ExplicitOperator op) noexcept { return operator_text(op); }

// An optional name or text as an optional view.
template <class T>
std::optional<std::string_view> optional_text(const std::optional<T>& text) {
  return ::norvex::sysml::vm::detail::as_optional_text(text);
}

// The pairs of a visited range: the related elements, or with `Relation` the relationships. A member
// range walks with the run's include_implied; any other range hands its rows over, implied
// relationships dropped without that option.
template <bool Relation, class Range>
void write_visited_list(Accepter& accepter, const Element& element, const AttributeKey& key,
                        const Range& range) {
  using Functor = std::conditional_t<Relation, Accepter::Relationships, Accepter::Related>;
  if constexpr (requires { accepter.write_related_list<Functor>(element, key, range); }) {
    accepter.write_related_list<Functor>(element, key, range);
  } else {
    auto& list = accepter.context().element_list;
    ScratchGuard guard{list};
    Functor functor{&accepter};
    range.visit([&](const auto& row) {
      if constexpr (Relation) {
        if (accepter.admits(row.relationship_type, row.relationship)) accepter.append(row.relationship);
      } else {
        functor(row);
      }
      return VisitAction::Continue;
    });
    accepter.write_reference_list(element, key, list);
  }
}

// The elements of a ready list (pointers, references or optional references), nulls left out.
template <class List>
void write_element_list(Accepter& accepter, const Element& element, const AttributeKey& key,
                        const List& items) {
  auto& list = accepter.context().element_list;
  ScratchGuard guard{list};
  for (const auto& item : items) accepter.append(as_element(item));
  accepter.write_reference_list(element, key, list);
}

// A list of texts, copied into the context's text list and written at once under the null-or-empty rule.
template <class List>
void write_text_values(Accepter& accepter, const Element& element, const AttributeKey& key,
                       const List& texts) {
  auto& list = accepter.context().text_list;
  ScratchGuard guard{list};
  Accepter::Text text{&accepter};
  for (const auto& item : texts) text(value_text(item));
  if (!accepter.check_presence(element, key, list.empty())) return;
  accepter.writer().write_string_list(accepter.attribute_name(key), list);
}

// The types of the heritage walk from `start` (a type, else nothing) whose metaclass the kind mask keeps
// (every type for null), in walk order; implied relationships are passed over without include_implied.
void write_type_walk(Accepter& accepter, const Element& element, const AttributeKey& key,
                     const Element* start, const char* kinds);
// The featuring types of the feature, in walk order, under the same implied rule.
void write_featuring_types(Accepter& accepter, const Element& element, const AttributeKey& key,
                           const Feature& feature);
// The first type of that walk that the kind mask keeps, or null.
const Element* first_kept_type(const Element* start, const char* kinds, bool include_implied);

// The sources and targets of a relationship as one list of ends: an association's end features, a
// connector's referenced features of its ends (ends without one left out), a dependency's clients then
// suppliers, any other relationship's source then target element. Ends held by implied relationships
// are left out without include_implied; the first `source_count` entries are the sources.
struct RelationshipEnds {
  std::vector<const Element*> ends;
  std::size_t source_count = 0;
  std::span<const Element* const> sources() const noexcept { return std::span(ends).first(source_count); }
  std::span<const Element* const> targets() const noexcept { return std::span(ends).subspan(source_count); }
};
RelationshipEnds relationship_ends(const Element& relationship, bool include_implied);
// The owned related elements of a relationship: an association's owned ends (those held by implied
// relationships only with include_implied), none for a connector, else every owned element but
// annotations.
std::vector<const Element*> owned_related_elements(const Element& relationship, bool include_implied);

}  // namespace norvex::sysml::serde::detail
