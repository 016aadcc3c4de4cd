// Checks of the trigger rules: the argument of an `after` trigger is a duration, of an `at` trigger a time
// instant and of a `when` trigger a Boolean. Types are judged by the result types that semantic analysis
// inferred and by the arithmetic written on them; library types are matched by qualified name.

#include <array>
#include <boost/container/small_vector.hpp>
#include <optional>
#include <string_view>

#include "core/string_id.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/operator_names.hpp"
#include "sysml.model/types/derived_accessors.hpp"
#include "sysml.model/types/referent_members.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/types/transition_accessors.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.stdlib/cached.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/detail/sysml_b_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml {
namespace {

using ArgumentFilter = PredicateJoin<filters::WithDirection, filters::Argument>;
using Arguments = Visitable<FeatureMembership, Feature, ArgumentFilter, projections::ArgumentExpression>;
// Operands waiting to be judged; arithmetic rarely nests deeper than this.
using Worklist = boost::container::small_vector<const Expression*, 32>;

// The inputs of the invocation (owned features of direction in or inout) that have a value expression,
// as those expressions, in order.
Arguments arguments_of(const Expression& expression) {
  return Arguments(instantiation_arguments(static_cast<const InstantiationExpression&>(expression)),
                   ArgumentFilter{{filters::WithDirection{FeatureDirectionKind::in}, filters::Argument{}}});
}

// The argument at a 0-based index, when it is an expression.
const Expression* argument_at(const Expression& expression, std::size_t index) {
  const Expression* found = nullptr;
  arguments_of(expression).visit([&](Element* argument) {
    if (index-- > 0) return VisitAction::Continue;
    found = argument->try_cast<Expression>();
    return VisitAction::Stop;
  });
  return found;
}

// Appends every argument; returns how many.
std::size_t append_arguments(const Expression& expression, Worklist& list) {
  std::size_t count = 0;
  arguments_of(expression).visit([&](Element* argument) {
    // A value that is no expression would break the operand walks' contract: it is never an operand.
    if (const auto* operand = argument->try_cast<Expression>()) {
      list.push_back(operand);
      ++count;
    }
  });
  return count;
}

Operator operator_of(const Expression& expression) noexcept {
  return static_cast<const OperatorExpression&>(expression).operator_kind();
}

using detail::is_duration_expression;
using detail::is_time_instant_value;

// A time instant, or a time instant plus or minus a duration, nested on the left operand.
bool is_time_instant_expression(const Expression& argument) {
  if (argument.type_id() == Types::SelectExpression || argument.type_id() == Types::CollectExpression)
    return false;
  if (argument.type_id() != Types::OperatorExpression && argument.type_id() != Types::IndexExpression)
    return is_time_instant_value(argument);
  Worklist list{&argument};
  while (!list.empty()) {
    const Expression& operand = *list.back();
    list.pop_back();
    if (operand.type_id() != Types::OperatorExpression) {
      if (!is_time_instant_value(operand)) return false;
      continue;
    }
    const Operator op = operator_of(operand);
    if (op != Operator::Plus && op != Operator::Minus) return false;
    const std::size_t appended = append_arguments(operand, list);
    if (appended > 2) return false;
    if (appended == 2) {
      if (!is_duration_expression(*list.back())) return false;
      list.pop_back();
    } else if (op == Operator::Minus) {
      return false;
    }
  }
  return true;
}

bool is_boolean_expression(const Expression& expression, ValidationContext<SysMLTraits> context) {
  static const std::array<StringID, 2> boolean_path{StringID("ScalarValues"), StringID("Boolean")};
  if (expression.type_id() == Types::LiteralBoolean ||
      detail::result_type_specializes(expression, boolean_path))
    return true;
  const Type* type = expression.cached_result_type().type;
  return type != nullptr && detail::evaluates_to_boolean(*type, context);
}

bool is_boolean_argument(const Expression& argument, ValidationContext<SysMLTraits> context) {
  if (argument.type_id() != Types::FeatureReferenceExpression)
    return is_boolean_expression(argument, context);
  const Feature* referent = sysml::referent(argument);
  if (referent == nullptr) return false;
  if (const auto* expression = referent->try_cast<Expression>())
    return is_boolean_expression(*expression, context);
  return detail::is_boolean_type(*referent, context) || detail::evaluates_to_boolean(*referent, context);
}

// Reports at the first argument, or at the trigger itself when it has none.
void report_trigger(const TriggerInvocationExpression& trigger, const Expression* argument,
                    ValidationContext<SysMLTraits> context, const Message<0>& message) {
  context.report(detail::args_at(argument != nullptr ? static_cast<const Element&>(*argument) : trigger),
                 message);
}

}  // namespace

void TriggerInvocationExpressionAfterArgument::operator()(node_type element,
                                                          ValidationContext<SysMLTraits> context) const {
  if (trigger_kind(*element) != TriggerKind::after) return;
  const Expression* argument = argument_at(*element, 0);
  if (argument == nullptr || !is_duration_expression(*argument))
    report_trigger(*element, argument, context, not_duration);
}

void TriggerInvocationExpressionAtArgument::operator()(node_type element,
                                                       ValidationContext<SysMLTraits> context) const {
  if (trigger_kind(*element) != TriggerKind::at) return;
  const Expression* argument = argument_at(*element, 0);
  if (argument == nullptr || !is_time_instant_expression(*argument))
    report_trigger(*element, argument, context, not_time_instant);
}

void TriggerInvocationExpressionWhenArgument::operator()(node_type element,
                                                         ValidationContext<SysMLTraits> context) const {
  if (trigger_kind(*element) != TriggerKind::when) return;
  const Expression* argument = argument_at(*element, 0);
  if (argument == nullptr || !is_boolean_argument(*argument, context))
    report_trigger(*element, argument, context, not_boolean);
}

}  // namespace norvex::sysml
