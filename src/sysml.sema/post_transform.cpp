#include "sysml.sema/post_transform.hpp"

#include <array>
#include <string_view>

#include "core/string_id.hpp"
#include "sysml.interpreter/builtin_functions.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/operator_names.hpp"
#include "sysml.model/types/derived_accessors.hpp"
#include "sysml.model/types/model_level_evaluable.hpp"
#include "sysml.model/types/referent_members.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.sema/completion.hpp"
#include "sysml.sema/generated/result_typing_rules.hpp"
#include "sysml.sema/result_typing.hpp"
#include "sysml.sema/worker.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::sema {

namespace {

// The element as a T, or null.
template <class T>
T* as(Element* element) {
  return element != nullptr ? element->try_cast<T>() : nullptr;
}

ResultTyping plain(const Type* type) { return {const_cast<Type*>(type), false}; }

void post_transform_literal(Expression& literal, const SemaContext& context) {
  const stdlib::Cached* cache = context.cache;
  if (cache == nullptr) return literal.clear_cached_result_type();
  const Type* type = nullptr;
  switch (literal.type_id()) {
    case Types::LiteralString:
      type = cache->string().get();
      break;
    case Types::LiteralRational:
      type = cache->rational().get();
      break;
    case Types::LiteralInteger:
      type = literal.cast<LiteralInteger>().value() != 0 ? cache->positive().get() : cache->natural().get();
      break;
    case Types::LiteralBoolean:
      type = cache->boolean().get();
      break;
    default:  // LiteralInfinity
      type = cache->positive().get();
      break;
  }
  literal.set_cached_result_type(plain(type));
}

// The last segment against the element's declared name or short name, then each earlier segment against
// the namespace that owns the element reached; after the first segment that namespace has no owner.
bool matches_path(const Element& element, std::span<const std::string_view> path) {
  const Element* current = &element;
  for (std::size_t i = path.size(); i-- > 0;) {
    if (current == nullptr) return false;
    auto name = current->declared_name();
    auto short_name = current->declared_short_name();
    if (!(name && name->view() == path[i]) && !(short_name && short_name->view() == path[i])) return false;
    const Element* owner = current->owner().get();
    if (i == 0) return owner == nullptr || owner->owner().get() == nullptr;
    current = owner;
  }
  return false;
}

// Whether the feature is `Base::Anything::self` or specializes it.
bool is_self_reference(const Feature& feature, const stdlib::Cached* cache) {
  if (cache != nullptr)
    if (const Feature* self = cache->self_reference().get()) return feature.specializes(*self);
  static constexpr std::array<std::string_view, 3> path{"Base", "Anything", "self"};
  if (matches_path(feature, path)) return true;
  auto stream = feature.heritage_stream(true);
  while (auto entry = stream.pop())
    if (entry->general != nullptr && matches_path(*entry->general, path)) return true;
  return false;
}

bool is_metadata_owner(const Element* owner) {
  return owner != nullptr && (owner->is(Types::MetadataFeature) || owner->is(Types::Metaclass) ||
                              owner->is(Types::MetadataUsage) || owner->is(Types::MetadataDefinition));
}

bool has_type_featuring(const Feature& feature) {
  const auto kinds = feature.type_relationships_container().relationship_types();
  return std::find(kinds.begin(), kinds.end(), Types::TypeFeaturing) != kinds.end();
}

void post_transform_feature_reference(Expression& expression, const SemaContext& context) {
  Feature* target = referent(expression);
  expression.set_cached_result_type(plain(target));
  bool evaluable = false;
  if (target == nullptr) {
    evaluable = false;
  } else if (auto* referenced = target->try_cast<Expression>()) {
    evaluable = referenced->is_model_level_evaluable();
  } else {
    const Element* owner = target->owner().get();
    const Element* owning_type = owner != nullptr && owner->is(Types::Type) ? owner : nullptr;
    const bool metadata = is_metadata_owner(owning_type);
    const Expression* value = as<Expression>(target->feature_value_expression());
    // Free: no type features the referent (`owningType`, through a feature membership), so an enumeration
    // value, owned by its definition as a variant, is free too.
    const bool free = target->owning_type() == nullptr && !has_type_featuring(*target) &&
                      (value == nullptr || value->is_model_level_evaluable());
    const bool self = is_self_reference(*target, context.cache);
    evaluable = metadata || free || self;
  }
  expression.set_is_model_level_evaluable(evaluable);
}

// The operator whose name the function declares, when it is one.
std::optional<Operator> operator_named(const Type& function) {
  auto name = function.declared_name();
  if (!name) return std::nullopt;
  for (std::uint8_t op = 0; op <= static_cast<std::uint8_t>(Operator::Select); ++op)
    if (operator_name(static_cast<Operator>(op)).view() == name->view()) return static_cast<Operator>(op);
  return std::nullopt;
}

bool never_evaluable(Operator op) {
  return op == Operator::Conjugation || op == Operator::All || op == Operator::Quantity;
}

void post_transform_invocation(InvocationExpression& expression, const SemaContext& context) {
  Type* invoked = instantiated_type(expression);
  if (invoked != nullptr)
    if (auto* feature = invoked->try_cast<Feature>())
      invoked = const_cast<Feature*>(feature->feature_target());
  if (invoked == nullptr) invoked = expression_function(expression);
  if (invoked == nullptr) return;
  const ResultTyping typing = invocation_result_typing(expression, *invoked, context.cache);
  bool evaluable = false;
  const auto* document = invoked->document();
  const auto op = operator_named(*invoked);
  if (op && document != nullptr && document->document_tier() == DocumentTier::StandardLibrary)
    evaluable = !never_evaluable(*op) && all_arguments_evaluable(expression);
  else if (vm::lookup_builtin_function(*invoked) || model_level_evaluable(*invoked))
    evaluable = all_arguments_evaluable(expression);
  expression.set_is_model_level_evaluable(evaluable);
  expression.set_cached_result_type(typing);
}

void post_transform_constructor(InstantiationExpression& expression) {
  expression.set_cached_result_type(plain(instantiated_type(expression)));
  expression.set_is_model_level_evaluable(all_arguments_evaluable(expression));
}

void post_transform_operator(OperatorExpression& expression, const SemaContext& context) {
  const Operator op = expression.operator_kind();
  expression.set_is_model_level_evaluable(!never_evaluable(op) && all_arguments_evaluable(expression));
  expression.set_cached_result_type(operator_result_typing(expression, op, context.cache));
}

void post_transform_select(InstantiationExpression& expression, const SemaContext& context, bool select) {
  expression.set_cached_result_type(select ? select_result_typing(expression, context.cache)
                                           : collect_result_typing(expression, context.cache));
  expression.set_is_model_level_evaluable(all_arguments_evaluable(expression));
}

void post_transform_feature_chain(InstantiationExpression& expression) {
  Feature* target = target_feature_member(expression).member_element();
  const Feature* result = target != nullptr ? target->feature_target() : nullptr;
  expression.set_cached_result_type(plain(result));
  const FirstArguments first = arguments_of(expression);
  expression.set_is_model_level_evaluable(first.count != 0 && first[0]->is_model_level_evaluable() &&
                                          result != nullptr);
}

void post_transform_metadata_access(MetadataAccessExpression& expression, const SemaContext& context) {
  const Element* referenced = referenced_element(expression);
  const Type* metaclass = nullptr;
  if (referenced != nullptr && context.cache != nullptr)
    metaclass = context.cache->metaclass(referenced->type_id()).get();
  expression.set_cached_result_type(plain(metaclass));
}

void post_transform_trigger_invocation(InstantiationExpression& expression) {
  expression.set_cached_result_type(infer_from_argument(expression, 0, 0, TransparentRef::on));
  const FirstArguments first = arguments_of(expression);
  expression.set_is_model_level_evaluable(first.count != 0 && first[0]->is_model_level_evaluable());
}

// Whether a feature owns a feature through a feature membership.
bool owns_feature(const Feature& feature) {
  const auto& children = feature.children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!is_subtype_of(children.relationship_types()[i], Types::FeatureMembership)) continue;
    const Element* member = children.related_elements()[i];
    if (member != nullptr && member->is(Types::Feature)) return true;
  }
  return false;
}

bool expression_evaluable(const Expression& expression) {
  const auto& heritage = expression.heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i)
    if (!heritage.relationship(i).is_implied()) return false;
  const auto& children = expression.children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Types kind = children.relationship_types()[i];
    if (!is_subtype_of(kind, Types::FeatureMembership)) continue;
    Element* member = children.related_elements()[i];
    if (member == nullptr) continue;
    NORVEX_PRECONDITION(member->is(Types::Feature), "Cannot cast {} to {}", member->type_id(),
                        Types::Feature);
    const auto& feature = member->cast<Feature>();
    const auto direction = feature.direction();
    const bool result = kind == Types::ReturnParameterMembership;
    if (!result && direction != FeatureDirectionKind::in) return false;
    if (feature.feature_value_member() != nullptr) return false;
    if (owns_feature(feature)) return false;
  }
  const Expression* body = result_expression(expression);
  return body == nullptr || body->is_model_level_evaluable();
}

void post_transform_expression(Expression& expression) {
  expression.set_cached_result_type(generic_result_typing(expression));
  expression.set_is_model_level_evaluable(expression_evaluable(expression));
}

}  // namespace

bool all_arguments_evaluable(const InstantiationExpression& expression) {
  return for_each_argument(expression,
                           [](Expression& argument) { return argument.is_model_level_evaluable(); });
}

void report_missing_post_transformation(const SemaContext& context, const Element& element) {
  DiagnosticArgs args;
  args.segment = NodeSegmentSource{&element};
  args.code = std::string_view("internal-error");
  args.severity = DiagnosticSeverity::error;
  context.report(args, "Element {} has no post transformation defined.", element.type_id());
}

void post_transform(Element& element, const SemaContext& context) {
  const auto id = static_cast<std::size_t>(element.type_id());
  if (id >= detail::post_transformations.size()) return;
  using P = detail::PostTransformation;
  switch (detail::post_transformations[id]) {
    case P::missing:
      return report_missing_post_transformation(context, element);
    case P::none:
      return;
    case P::expression:
      return post_transform_expression(element.cast<Expression>());
    case P::literal:
      return post_transform_literal(element.cast<Expression>(), context);
    case P::feature_reference:
      return post_transform_feature_reference(element.cast<Expression>(), context);
    case P::invocation:
      return post_transform_invocation(element.cast<InvocationExpression>(), context);
    case P::constructor:
      return post_transform_constructor(element.cast<InstantiationExpression>());
    case P::operator_expression:
      return post_transform_operator(element.cast<OperatorExpression>(), context);
    case P::select:
      return post_transform_select(element.cast<InstantiationExpression>(), context, true);
    case P::collect:
      return post_transform_select(element.cast<InstantiationExpression>(), context, false);
    case P::feature_chain:
      return post_transform_feature_chain(element.cast<InstantiationExpression>());
    case P::metadata_access:
      return post_transform_metadata_access(element.cast<MetadataAccessExpression>(), context);
    case P::trigger_invocation:
      return post_transform_trigger_invocation(element.cast<InstantiationExpression>());
    case P::multiplicity_range:
      return evaluate_multiplicity_bounds(element.cast<MultiplicityRange>(), context);
    case P::feature:
      return post_transform_feature(element.cast<Feature>(), context);
  }
}

}  // namespace norvex::sysml::sema
