#pragma once
// Routines that many rule checks share: the segment of an element's name, the at-most-one and not-one
// counts over relationship lists, the standard-library tests that answer by identity when the library is
// loaded and by qualified name when it is not, and the joining of names into a message argument.
//
// They only read the model (locked by the validation stage) and report through the context of the call;
// nothing is kept between calls except a caller's memo.

#include <fmt/format.h>

#include <boost/unordered/unordered_flat_set.hpp>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "basic_parser/document_segment.hpp"
#include "sysml.model/containers.hpp"
#include "sysml.model/types/element.hpp"
#include "sysml.validation/message.hpp"
#include "sysml.validation/validation_context.hpp"

namespace norvex::sysml {
class Feature;
class Type;
}  // namespace norvex::sysml

namespace norvex::sysml::detail {

// A diagnostic's arguments placed on the element's whole syntax node.
DiagnosticArgs args_on(const Element& element);

// The segment of an element's name in its source: an owning membership stands for its owned member
// element. The "declaredShortName" field is taken when the element has only a short name (and no name, or
// that short name, was asked for) or when the name asked for is its short name and not its name; the
// "declaredName" field otherwise. The whole element when its syntax node lacks the field.
DocumentSegment name_segment(const Element& element, std::optional<std::string_view> name = std::nullopt);

// The arguments of a diagnostic whose segment is the whole element.
DiagnosticArgs args_at(const Element& element);

// The first relationship of a list, reported at the later ones.
struct AtMostOneReport {
  ValidationContext<SysMLTraits> context;
  // The diagnostic at each later relationship; takes no arguments.
  const Message<0>& message;
  // Names the kind in the note "First {} declared here".
  std::string_view noun;
};

// Walks the rows in order, keeping those whose relationship metaclass the mask admits: the first kept row
// becomes the first (unless `first` is given) and every later one is reported at its relationship, with a
// note at the whole first. Returns the first.
OptionalNodeRef<const Element> check_at_most_one(const GenericRelatedElements& rows,
                                                 const char* relationship_mask, const AtMostOneReport& report,
                                                 OptionalNodeRef<const Element> first = nullptr);

// Among the type's heritage relationships of exactly the given metaclass, reports every one after the
// first: "At most one {} is allowed" (with `code` when given), with the note "Previous {} here" at the first.
void check_at_most_one_heritage(const Type& type, ValidationContext<SysMLTraits> context, Types relationship,
                                std::string_view noun, std::optional<StringID> code = std::nullopt);

// The relationships of one kind that a not-one check counted, with the last one seen.
struct NotOneRelationship {
  OptionalNodeRef<const Element> last;
  std::size_t count = 0;

  void operator()(const Element& relationship) noexcept {
    last = &relationship;
    ++count;
  }
};

// Reports the message at the one relationship counted when there was exactly one; nothing otherwise.
void report_not_one(const NotOneRelationship& state, ValidationContext<SysMLTraits> context,
                    const Message<0>& message);

// Keeps the types of the list that no other entry specializes, in their order, compacted to the front;
// returns that prefix. Each entry is tested against the entries after it and against those before it that
// are still kept (specialization is reflexive, so the list must not repeat a type).
std::span<const Type*> most_specific_types(std::span<const Type*> types);

// The usage-reference check that several SysML rules share: when the usage has an owned reference
// subsetting, the metaclass of the referenced feature (of its feature target when the referenced feature
// is a plain `Feature`, the metaclass of a chain) must be in `allowed_mask`. Otherwise reports the message
// at the subsetting's "target" field with the note "Referenced {} declared here" at the feature target's
// name. A referenced element that is no feature, or a reference that did not resolve, is not reported.
void check_usage_reference(const Feature& usage, ValidationContext<SysMLTraits> context,
                           const char* allowed_mask, const Message<0>& message);

// The owning-type check of the membership and owned-element rules: reports the message at the element's
// whole node when it has a parent whose metaclass `allowed_mask` does not admit; nothing otherwise.
void check_owning_type(const Element& element, ValidationContext<SysMLTraits> context,
                       const char* allowed_mask, const Message<0>& message);

// Among the type's heritage rows, those whose general type `forbidden_mask` admits are forbidden
// specializations, each noted "{} specialized here" with the general's metaclass; the message is reported
// at the type with those notes. When the first of them was implied, nothing is reported: the implied
// supertype follows from a declaration that is reported where it is written.
void check_library_specialization(const Type& type, ValidationContext<SysMLTraits> context,
                                  const char* forbidden_mask, const Message<0>& message);

// A set of types by identity, for comparisons whose order does not matter.
using TypeSet = boost::unordered_flat_set<const Type*>;

struct TypeScratchSets {
  TypeSet& first;
  TypeSet& second;
};

// The calling thread's two scratch sets, both emptied (their storage kept). Not re-entrant: a check
// that holds them must not call another user of them.
TypeScratchSets type_scratch_sets();

// Whether the type specializes the library type: the cached element when the library provided it, else any
// general type whose qualified name is `path`. Computed once, then answered from `memo`.
bool specializes_library_type(std::optional<bool>& memo, const Type& type, const Type* library,
                              std::span<const std::string_view> path);

// Whether the element is the library element: by identity when it is given, else by its qualified name.
bool is_library_element(const Element& element, const Element* library,
                        std::span<const std::string_view> path);

// The names joined by the separator, for a message argument; each name takes the placeholder's format.
template <class Range>
auto format_joined_view(const Range& names, std::string_view separator) {
  return fmt::join(names, separator);
}

// Adds the featuring types of the feature to the set; with `owning_if_variable`, a variable feature
// contributes only its owning type (nothing when it has none).
void insert_featuring_types(bool owning_if_variable, TypeSet& set, const Feature& feature);

struct FeaturingTypesComparison {
  std::size_t first_size = 0;
  std::size_t second_size = 0;
  bool equal = false;
};

// Compares the featuring-type sets of two features (see `insert_featuring_types`); two empty sets are equal.
FeaturingTypesComparison compare_featuring_types(bool owning_if_variable, const Feature& first,
                                                 const Feature& second);

}  // namespace norvex::sysml::detail
