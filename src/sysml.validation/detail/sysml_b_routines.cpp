#include "sysml.validation/detail/sysml_b_routines.hpp"

#include <fmt/format.h>

#include <boost/container/small_vector.hpp>
#include <string>
#include <utility>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/member_range.hpp"
#include "sysml.model/types/derived_accessors.hpp"
#include "sysml.model/walks/filters.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.stdlib/cached.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml::detail {

MetaclassSet::MetaclassSet() noexcept {
  text_.fill('0');
  text_[metaclass_count] = '\0';
}

MetaclassSet MetaclassSet::with_subtypes(std::initializer_list<Types> kinds) {
  MetaclassSet set;
  for (const Types kind : kinds) {
    const char* mask = subtype_mask_of(kind);
    for (std::size_t i = 0; i < metaclass_count; ++i)
      if (mask[i] == '1') set.text_[i] = '1';
  }
  return set;
}

MetaclassSet MetaclassSet::exactly(std::initializer_list<Types> kinds) {
  MetaclassSet set;
  for (const Types kind : kinds) set.text_[metaclass_count - 1 - static_cast<std::size_t>(kind)] = '1';
  return set;
}

DiagnosticArgs element_args(const Element& element) {
  DiagnosticArgs args;
  args.segment = NodeSegmentSource{&element};
  return args;
}

DiagnosticRelatedInformation note_in(const Element& element, DocumentSegment segment, std::string message) {
  const BasicDocument& document = element.document_ref();
  return DiagnosticRelatedInformation{.uri = document.url(),
                                      .segment = segment,
                                      .message = std::move(message),
                                      .depth = 0,
                                      .document = &document};
}

const MetaclassSet& requirement_or_case_metaclasses() {
  static const MetaclassSet set = MetaclassSet::with_subtypes(
      {Types::RequirementDefinition, Types::RequirementUsage, Types::CaseDefinition, Types::CaseUsage});
  return set;
}

namespace {

// A feature of direction in or inout.
bool is_input(const Element* element) {
  const auto* feature = element != nullptr ? element->try_cast<Feature>() : nullptr;
  return feature != nullptr && is_direction(*feature, FeatureDirectionKind::in);
}

// The membership of the first owned input among the element's own memberships, or null. A feature
// membership whose member is no feature is passed over.
const Element* first_owned_input(const Namespace& element) {
  const auto& rows = element.children();
  const auto kinds = rows.relationship_types();
  const auto members = rows.related_elements();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!is_subtype_of(kinds[i], Types::FeatureMembership)) continue;
    if (is_input(members[i])) return rows.relationships()[i];
  }
  return nullptr;
}

// The membership of the first owned feature of the general type that is an input, or null.
const Element* first_input_feature(const Type& general) {
  const Element* found = nullptr;
  auto take = [&found](const RelatedElement<FeatureMembership, Feature>& value) {
    found = value.relationship;
    return VisitAction::Stop;
  };
  auto visitor = wrap_related_visitor<FeatureMembership, Feature>(
      take, true, filters::WithDirection{FeatureDirectionKind::in});
  visit_member_range(general, member_selector(MemberGroup::owned_c), true, visitor);
  return found;
}

}  // namespace

void check_member_is_composite(const Element& membership, ValidationContext<SysMLTraits> context,
                               const Message<0>& message) {
  const Element* member = membership.cast<Membership>().member_element();
  const auto* feature = member != nullptr ? member->try_cast<Feature>() : nullptr;
  if (feature != nullptr && feature->is_composite()) return;
  context.report(element_args(membership), message);
}

OptionalNodeRef<const Element> check_only_one_subject(const Namespace& element,
                                                      ValidationContext<SysMLTraits> context,
                                                      const Message<0>& message) {
  OptionalNodeRef<const Element> first;
  if (const auto* satisfy = element.try_cast<SatisfyRequirementUsage>())
    first = satisfy->satisfaction_subject_member();
  static const MetaclassSet subject = MetaclassSet::exactly({Types::SubjectMembership});
  return check_at_most_one(element.children(), subject.mask(), {context, message, "subject"}, first);
}

void check_subject_parameter_position(const Type& element, ValidationContext<SysMLTraits> context) {
  using Messages = RequirementDefinitionSubjectParameterPosition;
  if (const auto* satisfy = element.try_cast<SatisfyRequirementUsage>();
      satisfy != nullptr && satisfy->satisfaction_subject_member() != nullptr)
    return;
  const Element* input = first_owned_input(element);
  if (input == nullptr) {
    HeritageStream walk = heritage_stream_with(element, HeritageOptions{1, 1, 1});
    while (auto entry = walk.pop()) {
      if (entry->general == nullptr) continue;
      // A requirement or case general type answers for its own subject.
      if (requirement_or_case_metaclasses().admits(entry->general->type_id())) return;
      input = first_input_feature(*entry->general);
      if (input != nullptr) break;
    }
  }
  if (input == nullptr) {
    context.report(element_args(element), Messages::missing);
    return;
  }
  if (input->type_id() == Types::SubjectMembership) return;
  const Element* subject = nullptr;
  const auto& rows = element.children();
  const auto kinds = rows.relationship_types();
  for (std::size_t i = 0; i < kinds.size() && subject == nullptr; ++i)
    if (kinds[i] == Types::SubjectMembership) subject = rows.relationships()[i];
  DiagnosticArgs args = element_args(subject != nullptr ? *subject : element);
  args.related_information.push_back(
      note_in(*input, DocumentSegment::from_node(*input),
              fmt::format(fmt::runtime(Messages::first_input_here.text()),
                          input->parent_element() == &element ? "declared" : "inherited from")));
  context.report(std::move(args), Messages::not_first);
}

namespace {

// Calls `f` with each input argument of the invocation, in order, until it answers false.
template <class F>
void for_each_input_argument(const InvocationExpression& expression, F&& f) {
  const auto& rows = expression.children();
  const auto kinds = rows.relationship_types();
  const auto members = rows.related_elements();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!is_subtype_of(kinds[i], Types::FeatureMembership) || !is_input(members[i])) continue;
    const Element* value = static_cast<const Feature*>(members[i])->feature_value_expression();
    const auto* argument = value != nullptr ? value->try_cast<Expression>() : nullptr;
    if (argument != nullptr && !f(*argument)) return;
  }
}

}  // namespace

const Expression* input_argument_at(const InvocationExpression& expression, std::size_t index) {
  const Expression* found = nullptr;
  for_each_input_argument(expression, [&](const Expression& argument) {
    if (index-- != 0) return true;
    found = &argument;
    return false;
  });
  return found;
}

bool is_boolean_type(const Type& type, ValidationContext<SysMLTraits> context) {
  static constexpr std::array<std::string_view, 2> names{"ScalarValues", "Boolean"};
  const stdlib::Cached* cache = context.data().cache;
  const Type* boolean = cache != nullptr ? cache->boolean().get() : nullptr;
  std::optional<bool> memo;
  return specializes_library_type(memo, type, boolean, names);
}

bool evaluates_to_boolean(const Type& type, ValidationContext<SysMLTraits> context) {
  if (type.is(Types::ConstraintUsage) || type.is(Types::BooleanExpression)) return true;
  if (!type.is(Types::CalculationUsage) && !type.is(Types::Expression)) return false;
  const Feature* result = expression_result(type);
  return result != nullptr && is_boolean_type(*result, context);
}

bool result_type_specializes(const Expression& expression, std::span<const StringID> path) {
  const ResultTyping result = expression.cached_result_type();
  return result && result.type->specializes(path);
}

bool is_duration_value(const Expression& expression) {
  static const std::array<StringID, 2> path{StringID("ISQBase"), StringID("DurationValue")};
  return result_type_specializes(expression, path);
}

bool is_time_instant_value(const Expression& expression) {
  static const std::array<StringID, 2> path{StringID("Time"), StringID("TimeInstantValue")};
  return result_type_specializes(expression, path);
}

namespace {

const OperatorExpression* operator_expression(const Expression& expression) {
  return expression.try_cast<OperatorExpression>();
}

}  // namespace

bool has_duration_unit(const Expression& expression) {
  static const std::array<StringID, 2> path{StringID("ISQBase"), StringID("DurationUnit")};
  const OperatorExpression* quantity = operator_expression(expression);
  if (quantity == nullptr || quantity->operator_kind() != Operator::Quantity) return false;
  const Expression* unit = input_argument_at(*quantity, 1);
  return unit != nullptr && result_type_specializes(*unit, path);
}

bool is_duration_expression(const Expression& expression) {
  if (has_duration_unit(expression) || is_duration_value(expression)) return true;
  if (operator_expression(expression) == nullptr) return false;
  boost::container::small_vector<const Expression*, 32> pending{&expression};
  while (!pending.empty()) {
    const Expression* next = pending.back();
    pending.pop_back();
    if (has_duration_unit(*next)) continue;
    // An operator expression met as an operand is judged by its operator, never by its result type.
    if (const OperatorExpression* sum = operator_expression(*next)) {
      const Operator op = sum->operator_kind();
      if (op != Operator::Plus && op != Operator::Minus && op != Operator::Modulo) return false;
      for_each_input_argument(*sum, [&pending](const Expression& argument) {
        pending.push_back(&argument);
        return true;
      });
    } else if (!is_duration_value(*next)) {
      return false;
    }
  }
  return true;
}

}  // namespace norvex::sysml::detail
