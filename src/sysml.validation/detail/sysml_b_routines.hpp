#pragma once
// Routines of the transition, requirement, case, view, flow, quantity and typing checks: metaclass sets
// made of several subtype masks, the subject count and subject position of requirements and cases, the
// input arguments of invocations, and the result-type tests of duration and time-instant expressions
// that the trigger checks share.
//
// They only read the model (locked by the validation stage) and report through the context of the call.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>

#include "core/string_id.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.validation/message.hpp"
#include "sysml.validation/validation_context.hpp"

namespace norvex::sysml {
class Element;
class Expression;
class Feature;
class InvocationExpression;
class Namespace;
class Type;
}  // namespace norvex::sysml

namespace norvex::sysml::detail {

// A 175-character metaclass mask built once from several metaclasses, read as a C string by `mask_admits`.
class MetaclassSet {
 public:
  // Each metaclass with all its subtypes.
  static MetaclassSet with_subtypes(std::initializer_list<Types> kinds);
  // Exactly the metaclasses given.
  static MetaclassSet exactly(std::initializer_list<Types> kinds);

  const char* mask() const noexcept { return text_.data(); }
  bool admits(Types kind) const noexcept { return mask_admits(text_.data(), kind); }

 private:
  MetaclassSet() noexcept;
  std::array<char, metaclass_count + 1> text_;
};

// The arguments of a diagnostic on the whole element.
DiagnosticArgs element_args(const Element& element);

// A related-information note in the element's document, at the segment.
DiagnosticRelatedInformation note_in(const Element& element, DocumentSegment segment, std::string message);

// The requirement definitions and usages, and the case definitions and usages, of every kind.
const MetaclassSet& requirement_or_case_metaclasses();

// Reports the message at the membership unless its member is a composite feature; a member that is no
// feature is never composite.
void check_member_is_composite(const Element& membership, ValidationContext<SysMLTraits> context,
                               const Message<0>& message);

// The at-most-one-subject count of requirements and cases: the first owned subject membership (or, for a
// satisfy requirement usage, the membership of its satisfaction subject) is the first; every further
// owned subject membership gets the message with the note "First subject declared here". Returns the
// first.
OptionalNodeRef<const Element> check_only_one_subject(const Namespace& element,
                                                      ValidationContext<SysMLTraits> context,
                                                      const Message<0>& message);

// The subject of a requirement or case must be its first input: the first owned input of any feature
// membership, else the first input of the first general type met before a requirement or case (which
// ends the check silently). Reports when there is none, or when it is held by no subject membership.
// A satisfy requirement usage with a satisfaction subject is not examined.
void check_subject_parameter_position(const Type& element, ValidationContext<SysMLTraits> context);

// The argument at a 0-based index among the invocation's inputs (owned features of direction in or
// inout whose value is an expression), in order; null when there are fewer.
const Expression* input_argument_at(const InvocationExpression& expression, std::size_t index);

// Whether the type is or specializes ScalarValues::Boolean: the run's cached type, else by qualified name.
bool is_boolean_type(const Type& type, ValidationContext<SysMLTraits> context);
// Whether a reference to the type stands for a Boolean evaluation: a constraint usage (or a Boolean
// expression) always, a calculation usage or another expression when its result parameter is Boolean.
bool evaluates_to_boolean(const Type& type, ValidationContext<SysMLTraits> context);

// Whether the expression has a result type that is, or specializes, the type of that qualified name.
bool result_type_specializes(const Expression& expression, std::span<const StringID> path);
// The result type specializes ISQBase::DurationValue.
bool is_duration_value(const Expression& expression);
// The result type specializes Time::TimeInstantValue.
bool is_time_instant_value(const Expression& expression);
// A quantity expression ("[") whose unit argument's result type specializes ISQBase::DurationUnit.
bool has_duration_unit(const Expression& expression);
// A duration value, a quantity with a duration unit, or sums, differences and remainders of them.
bool is_duration_expression(const Expression& expression);

}  // namespace norvex::sysml::detail
