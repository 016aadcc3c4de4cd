#pragma once
// Routines of the KerML expression, flow, metadata and conformance checks: notes and segments, the types
// walk of a feature, the chained-featuring check, the parameter-redefinition check of invocations and
// constructors, the conjugated-specialization check, the library elements that several checks compare
// with, and the conformance of a value expression to its target (the type checker and the multiplicity
// bound types).
//
// Everything here only reads the model and reports through the context of the call; nothing is kept
// between calls.

#include <fmt/core.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "basic_parser/diagnostic.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/message.hpp"
#include "sysml.validation/validation_context.hpp"

namespace norvex::sysml::stdlib {
class Cached;
}  // namespace norvex::sysml::stdlib

namespace norvex::sysml::detail {

// A note at a segment of the element's document.
DiagnosticRelatedInformation note_on(const Element& element, DocumentSegment segment, std::string message,
                                     std::uint32_t depth = 0);
// A note on the whole element.
DiagnosticRelatedInformation note_on_node(const Element& element, std::string message,
                                          std::uint32_t depth = 0);
// The text of a message with one argument, for a note.
template <class Arg>
std::string note_text(const Message<1>& message, const Arg& argument) {
  return fmt::format(fmt::runtime(message.text()), argument);
}

// The arguments of a diagnostic on a field of the element's syntax.
DiagnosticArgs at_field(const Element& element, std::string_view field);

// Calls `f` with each type of the feature: its typings, then depth first the typings reached through the
// features it subsets, redefines, chains or conjugates (implied relationships included), each type once.
template <class F>
void for_each_feature_type(const Feature& feature, F&& f) {
  HeritageStream walk = heritage_stream_with(feature, HeritageOptions{1, 1, 1});
  while (auto found = walk.next_type()) {
    if (found->type != nullptr) f(static_cast<const Type&>(*found->type));
  }
}
// The first type of that walk, or null.
const Type* first_feature_type(const Feature& feature);

// The run's standard-library cache; null when the run has none.
const stdlib::Cached* library_cache(ValidationContext<SysMLTraits> context);
// The cached library element `Base::things`, the implicit supertype of features; null when missing.
const Type* cached_things(const stdlib::Cached* cache);
// Whether the type specializes the library type: the element when given, else any general type whose
// qualified name is `path`.
bool specializes_library(const Type& type, const Element* library, std::span<const std::string_view> path);

// The chained-featuring check: for each featuring type of `target` that `previous` does not specialize,
// a note "Because previous chained feature does not conform to featuring type {}" at that type's name,
// preceded once by "Previous chained feature here" at the previous segment's "target" field and
// "Previous chained feature declared here" (depth 1) at the previous type's name. With any note, the
// message is reported at the whole target relationship.
void check_previous_chained_feature(const Element& previous_relationship, const Type& previous,
                                    ValidationContext<SysMLTraits> context,
                                    const Element& target_relationship, const Feature& target,
                                    const Message<0>& message);

// How the parameter-redefinition check of an instantiation reports.
struct ParamRedefConfig {
  // The code of "Feature already bound".
  StringID duplicate_code;
  // The code of "{} expression argument must redefine an input or an undirected feature".
  StringID code;
  // The word in place of the braces of that message.
  std::string_view expression_name;
};

// Checks the arguments of an instantiation, the features owned by `owner` with direction in or inout:
// each must redefine an input or undirected feature of the instantiated type (of its feature target when
// the type is a feature), and no feature of it may be bound twice. Nothing when the instantiated type is
// missing or a placeholder.
void check_parameter_redefinitions(const InstantiationExpression& expression, const Type& owner,
                                   const ParamRedefConfig& config, ValidationContext<SysMLTraits> context);

// A type with an owned conjugator must still reach its library supertype (`library`, else any general
// type named `path`); otherwise a conjugation cycle cut it off, reported at the type with the metaclass
// name and the path.
void check_conjugated_specializes(const Type& type, ValidationContext<SysMLTraits> context, Types metaclass,
                                  const Type* library, std::span<const std::string_view> path);

// What a conformance check reports with.
struct ConformanceRequest {
  ValidationContext<SysMLTraits> context;
  // The element whose value is checked; it tells the types of `self` and `that`.
  const Element& context_element;
  // One or two placeholders: the actual type, then the expected one.
  fmt::string_view message;
  // Report the first type of an actual type that is a feature instead of the feature.
  bool report_feature_types = false;
};

// Reports at `segment` each type of `target` (its types when it is a feature) to which the value
// expression's type does not conform, once, leaving out a target that an already reported one
// specializes. Quantities, measurement references, `self`, `that` and Boolean evaluations follow the
// library's own rules.
void check_value_conformance(const SegmentSource& segment, const Element& target, const Expression& value,
                             const ConformanceRequest& request);

}  // namespace norvex::sysml::detail
