#include "sysml.sema/result_typing.hpp"

#include <algorithm>
#include <boost/unordered/unordered_flat_map.hpp>

#include "core/contract.hpp"
#include "sysml.interpreter/feature_access.hpp"
#include "sysml.interpreter/value.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/derived_accessors.hpp"
#include "sysml.model/types/referent_members.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.sema/generated/result_typing_rules.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::sema {

namespace {

// The element as a T, or null.
template <class T>
T* as(Element* element) {
  return element != nullptr ? element->try_cast<T>() : nullptr;
}

constexpr std::uint8_t class_boolean = 1;
constexpr std::uint8_t class_string = 2;
constexpr std::uint8_t class_real = 6;
constexpr std::uint8_t class_rational = 7;
constexpr std::uint8_t class_integer = 8;
constexpr std::uint8_t class_natural = 9;
constexpr std::uint8_t class_positive = 10;
constexpr std::uint8_t class_tensor_quantity = 11;
constexpr std::uint8_t class_tensor_measurement = 12;
constexpr std::size_t numeric_class_count = 13;

using NumericTypes = std::array<const Type*, numeric_class_count>;

NumericTypes numeric_types(const stdlib::Cached* cache) {
  if (cache == nullptr) return {};
  return {cache->scalar_value().get(),
          cache->boolean().get(),
          cache->string().get(),
          cache->numerical_value().get(),
          cache->number().get(),
          cache->complex().get(),
          cache->real().get(),
          cache->rational().get(),
          cache->integer().get(),
          cache->natural().get(),
          cache->positive().get(),
          cache->tensor_quantity_value().get(),
          cache->tensor_measurement_reference().get()};
}

ResultTyping plain(const Type* type) { return {const_cast<Type*>(type), false}; }

Type* boolean_of(const stdlib::Cached* cache) { return cache != nullptr ? cache->boolean().get() : nullptr; }

// A guard read as a type: Boolean.
ResultTyping unguarded(ResultTyping typing, const stdlib::Cached* cache) {
  return typing.guard ? plain(boolean_of(cache)) : typing;
}

// Functions, calculation and constraint definitions and usages, with every metaclass below them (predicates,
// requirements, cases, viewpoints and their usages): the types whose result is their own.
bool is_function_like(Types kind) {
  for (const Types root : {Types::Function, Types::ConstraintDefinition, Types::CalculationDefinition,
                           Types::CalculationUsage, Types::ConstraintUsage})
    if (is_subtype_of(kind, root)) return true;
  return false;
}

// The member of the first ReturnParameterMembership among the children; it must be a type.
const Type* own_result_parameter(const Type& type) {
  const auto& children = type.children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (children.relationship_types()[i] != Types::ReturnParameterMembership) continue;
    Element* member = children.related_elements()[i];
    if (member == nullptr) return nullptr;
    NORVEX_PRECONDITION(member->is(Types::Type), "Cannot cast {} to {}", member->type_id(), Types::Type);
    return &member->cast<Type>();
  }
  return nullptr;
}

// The result expression: the expression in the type's result-expression slot (expressions, functions,
// calculation and constraint definitions and usages).
const Expression* own_result_expression(const Type& type) {
  if (const Expression* own = result_expression(type)) return own;
  const Relationship* member = nullptr;
  if (const auto* calculation = type.try_cast<CalculationDefinition>())
    member = calculation->result_expression_member();
  else if (const auto* usage = type.try_cast<CalculationUsage>())
    member = usage->result_expression_member();
  else if (const auto* constraint = type.try_cast<ConstraintDefinition>())
    member = constraint->result_expression_member();
  else if (const auto* usage = type.try_cast<ConstraintUsage>())
    member = usage->result_expression_member();
  return member != nullptr ? as<Expression>(member->target_element()) : nullptr;
}

// The result parameter of the first supertype that owns one.
const Type* inherited_result_parameter(const Type& type) {
  auto stream = type.heritage_stream(true);
  while (auto entry = stream.pop())
    if (entry->general != nullptr)
      if (const Type* result = own_result_parameter(*entry->general)) return result;
  return nullptr;
}

ResultTyping default_result_typing(const Type& type) {
  if (const Type* result = own_result_parameter(type)) return plain(result);
  // The result expression's stored typing, empty until its post transformation has run in this pass.
  if (const Expression* body = own_result_expression(type))
    return body->sema_state() == SemaState::cached ? body->cached_result_type() : ResultTyping{};
  return plain(inherited_result_parameter(type));
}

// The typing of an argument's value expression; in the transparent mode a feature reference expression
// stands for its referent.
ResultTyping argument_typing(const Expression& argument, TransparentRef mode) {
  return result_typing_of(argument, mode);
}

std::optional<std::size_t> position_in(const Type* type, std::span<const Type* const> list) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] != nullptr && list[i] == type) return i;
  return std::nullopt;
}

NumericClass classify(ResultTyping typing, const NumericTypes& classes) {
  if (typing.guard) return class_boolean;
  if (typing.type == nullptr) return std::nullopt;
  auto found = find_listed_supertype(*typing.type, classes);
  if (!found) return std::nullopt;
  return static_cast<std::uint8_t>(*found);
}

ResultTyping typing_of_class(NumericClass c, const NumericTypes& classes) {
  return c ? plain(classes[*c]) : ResultTyping{};
}

bool is_natural(std::uint8_t c) { return c == class_natural || c == class_positive; }
bool is_integral(std::uint8_t c) { return c == class_integer || is_natural(c); }

// The type that a classification test tests for: the first heritage target of the first owned feature
// that is not an argument with a value, unless that is a placeholder.
Type* tested_type(const InstantiationExpression& expression) {
  const auto& children = expression.children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!is_subtype_of(children.relationship_types()[i], Types::FeatureMembership)) continue;
    Element* member = children.related_elements()[i];
    auto* feature = member != nullptr ? member->try_cast<Feature>() : nullptr;
    if (feature == nullptr || feature->feature_value_expression() != nullptr) continue;
    const auto& heritage = feature->heritage_container();
    if (heritage.size() == 0) return nullptr;
    Type* target = as<Type>(heritage.related_elements()[0]);
    return target != nullptr && !is_placeholder(*target) ? target : nullptr;
  }
  return nullptr;
}

Expression* nth_argument(const InstantiationExpression& expression, std::size_t n) {
  Expression* found = nullptr;
  std::size_t position = 0;
  for_each_argument(expression, [&](Expression& argument) {
    if (position++ != n) return true;
    found = &argument;
    return false;
  });
  return found;
}

// The stored typing of an argument, tag included.
ResultTyping argument_type_rule(const InstantiationExpression& expression, std::size_t n) {
  Expression* argument = nth_argument(expression, n);
  return argument != nullptr ? result_typing_of(*argument, TransparentRef::off) : ResultTyping{};
}

// The feature of argument 0's type that redefines `Collections::Collection::elements`.
ResultTyping collection_elements_rule(const InstantiationExpression& expression,
                                      const stdlib::Cached* cache) {
  const Feature* elements = cache != nullptr ? cache->collection_elements().get() : nullptr;
  Expression* argument = nth_argument(expression, 0);
  if (elements == nullptr || argument == nullptr) return {};
  const ResultTyping typing = result_typing_of(*argument, TransparentRef::off);
  if (typing.type == nullptr || typing.guard) return {};
  return plain(&vm::find_feature_in_type(*elements, typing.type, false));
}

bool owner_named_in(const Type& function, std::span<const std::string_view> packages) {
  const Element* owner = function.owner().get();
  if (owner == nullptr || !owner->is(Types::Namespace)) return false;
  auto name = owner->declared_name();
  if (!name) return false;
  return std::find(packages.begin(), packages.end(), name->view()) != packages.end();
}

std::string_view declared_name_of(const Type& type) {
  auto name = type.declared_name();
  return name ? name->view() : std::string_view{};
}

ResultTyping numeric_variant(const InstantiationExpression& expression, const stdlib::Cached* cache,
                             std::uint8_t variant) {
  if (variant == 3) return infer_from_argument(expression, 0, 1, TransparentRef::off);
  if (cache == nullptr) return {};
  const Type* integer = cache->integer().get();
  const Type* natural = cache->natural().get();
  const Type* positive = cache->positive().get();
  switch (variant) {
    case 0: {
      const std::array<const Type*, 2> arguments{integer, positive};
      const std::array<const Type*, 2> results{natural, positive};
      return promote_by_argument(expression, cache, {nullptr, arguments, results});
    }
    case 1: {
      const std::array<const Type*, 2> arguments{natural, positive};
      return promote_by_argument(expression, cache, {integer, arguments, arguments});
    }
    default: {
      const std::array<const Type*, 3> arguments{integer, natural, positive};
      return promote_by_argument(expression, cache, {cache->rational().get(), arguments, arguments});
    }
  }
}

ResultTyping apply_rule(const InstantiationExpression& expression, const Type& invoked,
                        const stdlib::Cached* cache, const LibraryFunctionRule& rule, OperandRemap remap,
                        bool second_pass);

// The referent rule of `reduce`: the function that the body names gives the typing, both operands being
// argument 0; otherwise the stored typing of the referent.
ResultTyping referent_rule(const InstantiationExpression& expression, const stdlib::Cached* cache,
                           std::size_t n, bool second_pass) {
  Expression* argument = nth_argument(expression, n);
  if (argument == nullptr || argument->type_id() != Types::FeatureReferenceExpression) return {};
  Feature* target = referent(*argument);
  if (target == nullptr) return {};
  if (!second_pass && target->type_id() == Types::Expression && target->owner().get() == argument) {
    const auto& heritage = target->heritage_container();
    if (heritage.size() != 0 && !heritage.relationship(0).is_implied()) {
      Type* function = as<Type>(heritage.related_elements()[0]);
      if (function != nullptr && (function->is(Types::Expression) || function->is(Types::Function))) {
        ResultTyping typing;
        if (function->document() != nullptr &&
            function->document()->document_tier() == DocumentTier::StandardLibrary)
          if (const LibraryFunctionRule* rule = library_function_rule(declared_name_of(*function)))
            typing = apply_rule(expression, *function, cache, *rule, std::array<std::uint8_t, 2>{0, 0}, true);
        return typing ? typing : result_typing_of(*function, TransparentRef::off);
      }
    }
  }
  if (target->is(Types::Expression)) return result_typing_of(*target, TransparentRef::off);
  return {};
}

// The rules of mode 2, by the function's owning package.
ResultTyping per_package_rule(const InstantiationExpression& expression, const Type& invoked,
                              const stdlib::Cached* cache, std::uint8_t parameter, OperandRemap remap) {
  const Element* owner = invoked.owner().get();
  auto name = owner != nullptr ? owner->declared_name() : std::nullopt;
  if (!name) return {};
  const std::string_view package = name->view();
  const std::uint8_t group = parameter & 3;
  if (!owner_named_in(invoked, per_package_group(group))) return {};
  switch (group) {
    case 0:  // `#`
      if (package == "CollectionFunctions") return collection_elements_rule(expression, cache);
      return operator_result_typing(expression, Operator::Index, cache, remap);
    case 1:  // `head`, `tail`, `last`
      if (package == "CollectionFunctions") return collection_elements_rule(expression, cache);
      return argument_type_rule(expression, 0);
    default:  // `+`, `-`
      if (package == "VectorFunctions") return argument_type_rule(expression, 0);
      return operator_result_typing(expression, group == 2 ? Operator::Plus : Operator::Minus, cache, remap);
  }
}

ResultTyping apply_rule(const InstantiationExpression& expression, const Type& invoked,
                        const stdlib::Cached* cache, const LibraryFunctionRule& rule, OperandRemap remap,
                        bool second_pass) {
  if (rule.mode == 2) return per_package_rule(expression, invoked, cache, rule.parameter, remap);
  if (!owner_named_in(invoked, library_package_group(rule.group))) return {};
  switch (rule.mode) {
    case 0:
      if (rule.flag == 255) return argument_type_rule(expression, rule.parameter);
      return collection_elements_rule(expression, cache);
    case 1:
      return referent_rule(expression, cache, rule.parameter, second_pass);
    case 4:
      return operator_result_typing(expression, static_cast<Operator>(rule.parameter), cache, remap);
    case 5:
      return numeric_variant(expression, cache, rule.parameter);
    default:
      return {};
  }
}

}  // namespace

const LibraryFunctionRule* library_function_rule(std::string_view name) {
  static const auto rules = [] {
    boost::unordered_flat_map<std::string_view, LibraryFunctionRule> map;
    map.reserve(119);
    for (const auto& row : detail::library_function_rows)
      map.emplace(row.name, LibraryFunctionRule{row.parameter, row.flag, row.mode, row.group});
    return map;
  }();
  auto found = rules.find(name);
  return found != rules.end() ? &found->second : nullptr;
}

std::span<const std::string_view> library_package_group(std::uint8_t group) {
  return group < detail::package_groups.size() ? detail::package_groups[group]
                                               : std::span<const std::string_view>{};
}

std::span<const std::string_view> per_package_group(std::uint8_t group) {
  return group < detail::per_package_groups.size() ? detail::per_package_groups[group]
                                                   : std::span<const std::string_view>{};
}

ResultTyping result_typing_of(const Type& type, TransparentRef mode) {
  if (auto* expression = type.try_cast<Expression>()) {
    if (expression->sema_state() != SemaState::cached) return generic_result_typing(*expression);
    if (mode == TransparentRef::on && expression->type_id() == Types::FeatureReferenceExpression) {
      Feature* target = referent(*expression);
      if (target == nullptr) return {};
      if (auto* referenced = target->try_cast<Expression>()) {
        if (referenced->sema_state() != SemaState::cached) return generic_result_typing(*referenced);
        return referenced->cached_result_type();
      }
      return plain(target);
    }
    return expression->cached_result_type();
  }
  if (is_function_like(type.type_id())) return function_result_typing(type);
  return plain(&type);
}

ResultTyping generic_result_typing(const Expression& expression) { return default_result_typing(expression); }

ResultTyping function_result_typing(const Type& function) { return default_result_typing(function); }

Type* as_type(ResultTyping typing, const stdlib::Cached* cache) {
  return typing.guard ? boolean_of(cache) : typing.type;
}

bool for_each_argument(const InstantiationExpression& expression, fs::FunctionRef<bool(Expression&)> visit) {
  const Namespace* owner = &expression;
  if (expression.type_id() == Types::ConstructorExpression) {
    const auto& children = expression.children();
    owner = nullptr;
    for (std::size_t i = 0; i < children.size() && owner == nullptr; ++i)
      if (children.relationship_types()[i] == Types::ReturnParameterMembership)
        if (Element* result = children.related_elements()[i]) owner = result->try_cast<Namespace>();
    if (owner == nullptr) return true;
  }
  const auto& children = owner->children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!is_subtype_of(children.relationship_types()[i], Types::FeatureMembership)) continue;
    Element* member = children.related_elements()[i];
    auto* feature = member != nullptr ? member->try_cast<Feature>() : nullptr;
    if (feature == nullptr || !is_direction(*feature, FeatureDirectionKind::in)) continue;
    Expression* value = as<Expression>(feature->feature_value_expression());
    if (value == nullptr) continue;
    if (!visit(*value)) return false;
  }
  return true;
}

FirstArguments arguments_of(const InstantiationExpression& expression) {
  FirstArguments out;
  for_each_argument(expression, [&](Expression& argument) {
    out.items[out.count++] = &argument;
    return out.count < out.items.size();
  });
  return out;
}

ResultTyping infer_from_argument(const InstantiationExpression& expression, int first, int last,
                                 TransparentRef mode) {
  ResultTyping result;
  int position = -1;
  for_each_argument(expression, [&](Expression& argument) {
    ++position;
    if (position < first) return true;
    if (argument.type_id() != Types::NullExpression) {
      const ResultTyping typing = argument_typing(argument, mode);
      if (typing.guard || (typing.type != nullptr && typing.type->type_id() != Types::NullExpression)) {
        result = typing;
        return false;
      }
    }
    return last == -2 || position < last;
  });
  return result;
}

std::optional<std::size_t> find_listed_supertype(const Type& type, std::span<const Type* const> list) {
  if (auto own = position_in(&type, list)) return own;
  std::optional<std::size_t> answer;
  auto stream = type.heritage_stream_with(HeritageOptions{1, 1, 1});
  while (auto entry = stream.pop()) {
    const Type* general = entry->general;
    if (general == nullptr) continue;
    if (!general->is(Types::Feature) && !general->is(Types::DataType)) {
      stream.drop_last();
      continue;
    }
    auto position = position_in(general, list);
    if (!position) continue;
    answer = answer ? std::max(*answer, *position) : *position;
    if (*position + 1 == list.size()) break;
    stream.drop_last();
  }
  return answer;
}

ResultTyping promote_by_argument(const InstantiationExpression& expression, const stdlib::Cached* cache,
                                 const TypePromotion& promotion) {
  Expression* argument = nth_argument(expression, 0);
  if (argument == nullptr) return plain(promotion.fallback);
  const ResultTyping typing = result_typing_of(*argument, TransparentRef::off);
  if (typing.type == nullptr) return plain(promotion.fallback);
  if (auto position = find_listed_supertype(*typing.type, promotion.argument_types)) {
    NORVEX_PRECONDITION(*position < promotion.result_types.size(), "A promotion answers every argument type");
    return plain(promotion.result_types[*position]);
  }
  if (promotion.fallback != nullptr) return plain(promotion.fallback);
  if (typing.guard) return plain(boolean_of(cache));
  return plain(typing.type);
}

NumericClass numeric_result_class(Operator op, std::size_t operands, NumericClass a, NumericClass b) {
  if (operands == 0) return std::nullopt;
  if (operands == 1) {
    if (!a) return std::nullopt;
    if (*a == class_tensor_quantity || *a == class_tensor_measurement) return a;
    if (op == Operator::Plus) return a;
    if (op == Operator::Minus) {
      if (*a == class_string) return std::nullopt;
      return is_integral(*a) ? NumericClass{class_integer} : a;
    }
    return std::nullopt;
  }
  if (!a || !b) return std::nullopt;
  if (*a == class_tensor_quantity || *b == class_tensor_quantity) return class_tensor_quantity;
  if (*a == class_tensor_measurement || *b == class_tensor_measurement) return class_tensor_measurement;
  if (*a == class_boolean || *b == class_boolean) return std::nullopt;
  const std::uint8_t low = std::min(*a, *b);
  switch (op) {
    case Operator::Plus:
      if (is_natural(*a) && is_natural(*b))
        return (*a == class_positive || *b == class_positive) ? class_positive : class_natural;
      if (*a == class_string || *b == class_string)
        return *a == class_string && *b == class_string ? NumericClass{class_string} : std::nullopt;
      return low;
    case Operator::Minus:
      return is_integral(*a) && is_integral(*b) ? class_integer : low;
    case Operator::Multiply:
      if (is_natural(*a) && is_natural(*b))
        return (*a == class_positive && *b == class_positive) ? class_positive : class_natural;
      return low;
    case Operator::Divide:
    case Operator::Modulo:
      if (!is_integral(*a) || !is_integral(*b)) return low;
      return is_natural(*a) && is_natural(*b) ? class_natural : class_integer;
    case Operator::ExponentStar:
    case Operator::ExponentCaret:
      if (!is_integral(*a) || !is_integral(*b)) {
        if (*a == class_rational) return is_integral(*b) ? class_rational : class_real;
        return low;
      }
      return low == class_integer ? class_rational : low;
    default:
      return std::nullopt;
  }
}

ResultTyping operator_result_typing(const InstantiationExpression& expression, Operator op,
                                    const stdlib::Cached* cache, OperandRemap remap) {
  switch (op) {
    case Operator::If:
      return infer_from_argument(expression, 1, 2, TransparentRef::on);
    case Operator::NullCoalescing:
      return infer_from_argument(expression, 0, 1, TransparentRef::off);
    case Operator::IsType:
    case Operator::HasType:
    case Operator::At:
    case Operator::AtAt:
      if (Type* tested = tested_type(expression)) return {tested, true};
      return plain(boolean_of(cache));
    case Operator::As:
    case Operator::Meta:
      return default_result_typing(expression);
    case Operator::Range: {
      const NumericTypes classes = numeric_types(cache);
      const FirstArguments args = arguments_of(expression);
      const NumericClass lower =
          args.count != 0 ? classify(result_typing_of(*args[0], TransparentRef::off), classes) : std::nullopt;
      if (lower == class_natural || lower == class_positive) return plain(classes[*lower]);
      return plain(classes[class_integer]);
    }
    case Operator::Plus:
    case Operator::Minus:
    case Operator::Multiply:
    case Operator::Divide:
    case Operator::Modulo:
    case Operator::ExponentStar:
    case Operator::ExponentCaret: {
      const NumericTypes classes = numeric_types(cache);
      const FirstArguments args = arguments_of(expression);
      std::size_t operands = args.count;
      NumericClass c[2];
      for (std::size_t i = 0; i < 2; ++i) {
        Expression* argument = remap ? args[(*remap)[i]] : args[i];
        if (argument != nullptr) c[i] = classify(result_typing_of(*argument, TransparentRef::off), classes);
      }
      if (remap) operands = args.count == 0 ? 0 : 2;
      return typing_of_class(numeric_result_class(op, operands, c[0], c[1]), classes);
    }
    case Operator::Conjugation:
    case Operator::All:
      return infer_from_argument(expression, 0, 0, TransparentRef::off);
    case Operator::Quantity:
      return plain(cache != nullptr ? cache->tensor_quantity_value().get() : nullptr);
    case Operator::Comma:
      return infer_from_argument(expression, 0, -2, TransparentRef::off);
    case Operator::Index: {
      const FirstArguments args = arguments_of(expression);
      if (args.count == 0) return {};
      return unguarded(result_typing_of(*args[0], TransparentRef::off), cache);
    }
    case Operator::Dot:
      return {};
    case Operator::Collect: {
      const FirstArguments args = arguments_of(expression);
      if (args.count < 2) return {};
      return unguarded(result_typing_of(*args[1], TransparentRef::on), cache);
    }
    case Operator::Select: {
      const FirstArguments args = arguments_of(expression);
      if (args.count == 0) return {};
      if (args.count == 2) {
        const ResultTyping body = result_typing_of(*args[1], TransparentRef::on);
        if (body.guard) return plain(body.type);
      }
      return unguarded(result_typing_of(*args[0], TransparentRef::off), cache);
    }
    default:
      return plain(boolean_of(cache));
  }
}

ResultTyping select_result_typing(const InstantiationExpression& expression, const stdlib::Cached* cache) {
  return operator_result_typing(expression, Operator::Select, cache);
}

ResultTyping collect_result_typing(const InstantiationExpression& expression, const stdlib::Cached* cache) {
  return operator_result_typing(expression, Operator::Collect, cache);
}

ResultTyping invocation_result_typing(const InstantiationExpression& expression, const Type& invoked,
                                      const stdlib::Cached* cache) {
  ResultTyping typing;
  const BasicDocument* document = invoked.document();
  if (document != nullptr && document->document_tier() == DocumentTier::StandardLibrary)
    if (const LibraryFunctionRule* rule = library_function_rule(declared_name_of(invoked)))
      typing = apply_rule(expression, invoked, cache, *rule, std::nullopt, false);
  return typing ? typing : result_typing_of(invoked, TransparentRef::off);
}

void destroy_value_vector(std::vector<vm::Value>& values) {
  if (values.capacity() == 0) return;
  // Nested arrays are moved out to a list of their own before their holder goes, so that no destructor
  // recurses through a deep nesting.
  std::vector<std::vector<vm::Value>> pending;
  pending.push_back(std::move(values));
  values = {};
  while (!pending.empty()) {
    std::vector<vm::Value> current = std::move(pending.back());
    pending.pop_back();
    for (vm::Value& value : current) {
      std::vector<vm::Value> nested;
      if (value.take_array(nested) && !nested.empty()) pending.push_back(std::move(nested));
    }
    current.clear();
  }
}

}  // namespace norvex::sysml::sema
