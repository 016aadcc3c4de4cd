#include "sysml.validation/detail/kerml_b_routines.hpp"

#include <algorithm>
#include <array>
#include <boost/container/small_vector.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "sysml.model/document.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/reference_scope.hpp"
#include "sysml.model/searches.hpp"
#include "sysml.model/types/referent_members.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.model/walks/featuring_types.hpp"
#include "sysml.stdlib/cached.hpp"
#include "sysml.validation/check_routines.hpp"
#include "sysml.validation/generated/rules.hpp"

namespace norvex::sysml::detail {

DiagnosticRelatedInformation note_on(const Element& element, DocumentSegment segment, std::string message,
                                     std::uint32_t depth) {
  const BasicDocument& document = element.document_ref();
  return DiagnosticRelatedInformation{.uri = document.url(),
                                      .segment = segment,
                                      .message = std::move(message),
                                      .depth = static_cast<std::uint8_t>(depth),
                                      .document = &document};
}

DiagnosticRelatedInformation note_on_node(const Element& element, std::string message, std::uint32_t depth) {
  return note_on(element, DocumentSegment::from_node(element), std::move(message), depth);
}

DiagnosticArgs at_field(const Element& element, std::string_view field) {
  DiagnosticArgs args;
  args.segment = NodeFieldSegmentSource{&element, field, 0};
  return args;
}

const Type* first_feature_type(const Feature& feature) {
  HeritageStream walk = heritage_stream_with(feature, HeritageOptions{1, 1, 1});
  while (auto found = walk.next_type()) {
    if (found->type != nullptr) return found->type;
  }
  return nullptr;
}

const stdlib::Cached* library_cache(ValidationContext<SysMLTraits> context) { return context.data().cache; }

const Type* cached_things(const stdlib::Cached* cache) {
  if (cache == nullptr) return nullptr;
  // The slot of `Base::things` among the implicit supertypes, found once by its name.
  static const std::optional<std::size_t> slot = [] -> std::optional<std::size_t> {
    constexpr std::array<std::string_view, 2> things{"Base", "things"};
    const auto names = stdlib::implicit_supertype_qualified_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (std::ranges::equal(names[i], things)) return i;
    }
    return std::nullopt;
  }();
  if (!slot.has_value() || *slot >= cache->implicit_supertypes().size()) return nullptr;
  return cache->implicit_supertypes()[*slot].get();
}

bool specializes_library(const Type& type, const Element* library, std::span<const std::string_view> path) {
  if (library != nullptr) {
    const Type* library_type = library->try_cast<Type>();
    return library_type != nullptr && type.specializes(*library_type);
  }
  return type.specializes(path);
}

void check_previous_chained_feature(const Element& previous_relationship, const Type& previous,
                                    ValidationContext<SysMLTraits> context,
                                    const Element& target_relationship, const Feature& target,
                                    const Message<0>& message) {
  namespace notes = messages::check_previous_chained_feature;
  std::vector<DiagnosticRelatedInformation> related;
  FeaturingTypesStream featuring(target, FeaturingTypesOptions{});
  while (auto featuring_type = featuring.next()) {
    const Type* general = featuring_type->type;
    // Conformance resolves chains: a previous segment that subsets a chain is featured where the chain ends.
    if (general == nullptr || previous.conforms(*general)) continue;
    if (related.empty()) {
      related.push_back(note_on(previous_relationship,
                                DocumentSegment::from_node_field(previous_relationship, "target", 0),
                                std::string(notes::previous_chained_here.text())));
      related.push_back(note_on(previous, name_segment(previous),
                                std::string(notes::previous_chained_declared_here.text()), 1));
    }
    related.push_back(note_on(*general, name_segment(*general),
                              note_text(notes::does_not_conform, static_cast<const Element&>(*general))));
  }
  if (related.empty()) return;
  DiagnosticArgs args = args_on(target_relationship);
  args.related_information = std::move(related);
  context.report(std::move(args), message);
}

void check_parameter_redefinitions(const InstantiationExpression& expression, const Type& owner,
                                   const ParamRedefConfig& config, ValidationContext<SysMLTraits> context) {
  const Type* type = instantiated_type(expression);
  if (type == nullptr) return;
  if (const auto* feature = type->try_cast<Feature>()) type = feature->feature_target();
  if (type == nullptr || in_placeholder_document(*type)) return;

  boost::container::small_vector<const Feature*, 32> inputs;
  Visitable<FeatureMembership, Feature>(type->feature_membership())
      .visit([&](const RelatedElement<FeatureMembership, Feature>& pair) {
        if (pair.element->direction() != FeatureDirectionKind::out) inputs.push_back(pair.element);
      });

  struct Binding {
    const Feature* argument;
    const Feature* redefined;
  };
  boost::container::small_vector<Binding, 32> bound;
  const auto& rows = owner.children();
  const auto kinds = rows.relationship_types();
  const auto members = rows.related_elements();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!is_subtype_of(kinds[i], Types::FeatureMembership) || members[i] == nullptr) continue;
    const auto* argument = members[i]->try_cast<Feature>();
    if (argument == nullptr) continue;
    const auto direction = argument->direction();
    if (direction != FeatureDirectionKind::in && direction != FeatureDirectionKind::inout) continue;

    bool found = false;
    // A redefinition that did not resolve was reported by linking; what it would bind is unknown.
    bool unresolved = false;
    const auto& heritage = argument->heritage_container();
    const auto heritage_kinds = heritage.relationship_types();
    const auto relationships = heritage.relationships();
    const auto generals = heritage.related_elements();
    for (std::size_t j = 0; j < heritage_kinds.size(); ++j) {
      if (heritage_kinds[j] != Types::Redefinition || generals[j] == nullptr) continue;
      const auto* redefined = generals[j]->try_cast<Feature>();
      if (redefined == nullptr) continue;
      if (in_placeholder_document(*redefined)) {
        unresolved = true;
        continue;
      }
      if (std::ranges::find(inputs, redefined) != inputs.end()) found = true;
      const auto earlier = std::ranges::find(bound, redefined, &Binding::redefined);
      if (earlier == bound.end()) {
        bound.push_back({argument, redefined});
        continue;
      }
      DiagnosticArgs args = at_field(*relationships[j], "target");
      args.code = config.duplicate_code;
      args.source = StringID("norvex");
      args.related_information.push_back(
          note_on_node(*earlier->argument,
                       std::string(InvocationExpressionParameterRedefinition::already_bound_here.text())));
      context.report(std::move(args), InvocationExpressionParameterRedefinition::already_bound);
    }
    if (found || unresolved) continue;
    DiagnosticArgs args = args_on(*argument);
    args.code = config.code;
    context.report(std::move(args), InvocationExpressionParameterRedefinition::argument_must_redefine,
                   config.expression_name);
  }
}

void check_conjugated_specializes(const Type& type, ValidationContext<SysMLTraits> context, Types metaclass,
                                  const Type* library, std::span<const std::string_view> path) {
  if (type.owned_conjugator() == nullptr) return;
  if (specializes_library(type, library, path)) return;
  context.report(args_on(type), messages::check_conjugated_specializes::must_specialize_standard, metaclass,
                 format_joined_view(path, "::"));
}

namespace {

constexpr std::array<std::string_view, 2> boolean_path{"ScalarValues", "Boolean"};
constexpr std::array<std::string_view, 2> real_path{"ScalarValues", "Real"};
constexpr std::array<std::string_view, 2> tensor_quantity_path{"Quantities", "TensorQuantityValue"};
constexpr std::array<std::string_view, 2> tensor_reference_path{"MeasurementReferences",
                                                                "TensorMeasurementReference"};
constexpr std::array<std::string_view, 3> self_path{"Base", "Anything", "self"};
constexpr std::array<std::string_view, 3> that_path{"Base", "things", "that"};
constexpr std::array<std::string_view, 2> boolean_evaluation_path{"Performances", "BooleanEvaluation"};

template <class T>
const Element* cached(const stdlib::Cached* cache,
                      OptionalNodeRef<T> (stdlib::Cached::*entry)() const noexcept) {
  return cache != nullptr ? (cache->*entry)().get() : nullptr;
}

// Whether the expression's result is Boolean: tagged Boolean by result typing, or of a type that
// specializes `ScalarValues::Boolean`; none without an expression.
std::optional<bool> has_boolean_result(const Expression* expression, const stdlib::Cached* cache) {
  if (expression == nullptr) return std::nullopt;
  const ResultTyping typing = expression->cached_result_type();
  if (typing.guard) return true;
  if (typing.type == nullptr) return false;
  return specializes_library(*typing.type, cached(cache, &stdlib::Cached::boolean), boolean_path);
}

constexpr std::array<std::string_view, 2> anything_path{"Base", "Anything"};

// Whether the value's type says anything about its values: a type other than `Base::Anything`, or a
// feature with a declared type other than it. The types that analysis implies (the library's untyped
// result of an evaluation, the supertype of an untyped parameter) are no declaration of the value's own.
bool has_declared_type(const Type& value_type, const stdlib::Cached* cache) {
  const Element* anything = cached(cache, &stdlib::Cached::anything);
  const auto is_anything = [&](const Type& type) {
    return is_library_element(type, anything, anything_path);
  };
  const auto* feature = value_type.try_cast<Feature>();
  if (feature == nullptr) return !is_anything(value_type);
  bool declared = false;
  for_each_declared_feature_type(*feature, [&](const TypedRefOfType& type) {
    declared = type.type != nullptr && !is_anything(*type.type);
    return declared ? VisitAction::Stop : VisitAction::Continue;
  });
  return declared;
}

// The state of one conformance check: the value's type, the memoised library tests and the targets
// reported so far.
class ConformanceChecker {
 public:
  ConformanceChecker(const Type& value_type, const ConformanceRequest& request, const stdlib::Cached* cache)
      : value_type_(value_type), request_(request), cache_(cache) {}

  void check_target(const SegmentSource& segment, const Type& target) {
    if (in_placeholder_document(target)) return;
    if (target.type_id() != Types::EnumerationDefinition) {
      check_one(segment, target);
      return;
    }
    // An enumeration's values are those of its general types.
    const auto generals = target.heritage_container().related_elements();
    for (const Element* general : generals) {
      if (general == nullptr) continue;
      if (const auto* type = general->try_cast<Type>()) check_one(segment, *type);
    }
  }

 private:
  void check_one(const SegmentSource& segment, const Type& target) {
    // Conformance follows feature chains: a chain `a.b` conforms to what its last feature conforms to.
    if (in_placeholder_document(target) || value_type_.conforms(target)) return;
    if (memo(tensor_reference_, value_type_, &stdlib::Cached::tensor_measurement_reference,
             tensor_reference_path)) {
      if (!specializes(target, &stdlib::Cached::tensor_measurement_reference, tensor_reference_path))
        report(segment, value_type_, target);
      return;
    }
    if (memo(tensor_quantity_, value_type_, &stdlib::Cached::tensor_quantity_value, tensor_quantity_path)) {
      if (!specializes(target, &stdlib::Cached::tensor_quantity_value, tensor_quantity_path) &&
          !specializes(target, &stdlib::Cached::real, real_path))
        report(segment, value_type_, target);
      return;
    }
    if (memo(self_, value_type_, &stdlib::Cached::self_reference, self_path)) {
      const Type* context = context_type();
      if (context == nullptr || !context->conforms(target))
        report(segment, context != nullptr ? *context : value_type_, target);
      return;
    }
    if (!that_.has_value()) that_ = value_type_.specializes(std::span<const std::string_view>(that_path));
    if (*that_) {
      const Type* that = that_type();
      if (that == nullptr || !that->conforms(target))
        report(segment, that != nullptr ? *that : value_type_, target);
      return;
    }
    if (target.matches_qualified_name(std::span<const std::string_view>(boolean_evaluation_path))) {
      const auto boolean = has_boolean_result(value_type_.try_cast<Expression>(), cache_);
      if (boolean.value_or(false)) return;
    }
    // A value with no declared type has nothing to check.
    if (!declared_.has_value()) declared_ = has_declared_type(value_type_, cache_);
    if (!*declared_) return;
    report(segment, value_type_, target);
  }

  template <class T>
  bool specializes(const Type& type, OptionalNodeRef<T> (stdlib::Cached::*entry)() const noexcept,
                   std::span<const std::string_view> path) const {
    return specializes_library(type, cached(cache_, entry), path);
  }

  template <class T>
  bool memo(std::optional<bool>& slot, const Type& type,
            OptionalNodeRef<T> (stdlib::Cached::*entry)() const noexcept,
            std::span<const std::string_view> path) {
    if (!slot.has_value()) slot = specializes(type, entry, path);
    return *slot;
  }

  const Type* context_type() {
    if (context_type_.has_value()) return *context_type_;
    // Where the names of the value resolve: for a feature value the namespace around its feature, for a
    // range the range itself.
    const Element& element = request_.context_element;
    const Element* scope = element.is(Types::MultiplicityRange)
                               ? &element
                               : static_cast<const Element*>(element_scope(element).scope);
    context_type_ = scope != nullptr ? scope->try_cast<Type>() : nullptr;
    return *context_type_;
  }

  const Type* that_type() {
    const Type* context = context_type();
    const auto* feature = context != nullptr ? context->try_cast<Feature>() : nullptr;
    return feature != nullptr ? feature->owning_type() : nullptr;
  }

  void report(const SegmentSource& segment, const Type& actual, const Type& target) {
    for (const Type* earlier : visited_) {
      if (earlier->specializes(target)) return;
    }
    visited_.push_back(&target);
    const Type* shown = &actual;
    if (request_.report_feature_types) {
      if (const auto* feature = actual.try_cast<Feature>()) {
        if (const Type* type = first_feature_type(*feature)) shown = type;
      }
    }
    DiagnosticArgs args;
    args.segment = segment;
    const Element& shown_element = *shown;
    const Element& target_element = target;
    request_.context.vreport(std::move(args), request_.message,
                             fmt::make_format_args(shown_element, target_element));
  }

  const Type& value_type_;
  const ConformanceRequest& request_;
  const stdlib::Cached* cache_;
  std::optional<bool> tensor_reference_;
  std::optional<bool> tensor_quantity_;
  std::optional<bool> self_;
  std::optional<bool> that_;
  std::optional<bool> declared_;
  std::optional<const Type*> context_type_;
  boost::container::small_vector<const Type*, 8> visited_;
};

// Whether a feature reference is checked as its referent: unless it is an argument of an operator whose
// result depends on more than its operands (a conditional or a select, collect, chain, index or trigger).
bool checks_referent(const Expression& reference) {
  const auto parent = reference.owner();
  if (!parent.has_value()) return true;
  const auto grandparent = parent->owner();
  if (!grandparent.has_value() || !grandparent->is(Types::InvocationExpression)) return true;
  switch (grandparent->type_id()) {
    case Types::InvocationExpression:
      return true;
    case Types::OperatorExpression:
      return static_cast<const OperatorExpression&>(*grandparent).operator_kind() != Operator::If;
    default:
      return false;
  }
}

}  // namespace

void check_value_conformance(const SegmentSource& segment, const Element& target, const Expression& value,
                             const ConformanceRequest& request) {
  const stdlib::Cached* cache = library_cache(request.context);
  const Type* value_type = nullptr;
  if (value.type_id() == Types::FeatureReferenceExpression && checks_referent(value)) {
    value_type = referent(value);
  } else {
    const ResultTyping typing = value.cached_result_type();
    value_type =
        typing.guard ? static_cast<const Type*>(cached(cache, &stdlib::Cached::boolean)) : typing.type;
  }
  if (value_type == nullptr || in_placeholder_document(*value_type)) return;

  ConformanceChecker checker(*value_type, request, cache);
  if (const auto* feature = target.try_cast<Feature>()) {
    for_each_feature_type(*feature, [&](const Type& type) { checker.check_target(segment, type); });
  } else if (const auto* type = target.try_cast<Type>()) {
    checker.check_target(segment, *type);
  }
}

}  // namespace norvex::sysml::detail
