// Feature access: the lookup of the feature that provides a value in a scope, the member features and
// annotated elements of values, and the compiler's access rules (self, annotated elements,
// reflection, ordinary evaluation with redefinitions), feature chains and unit quantities.

#include "sysml.interpreter/feature_access.hpp"

#include <boost/container/small_vector.hpp>

#include "sysml.interpreter/builtin_functions.hpp"
#include "sysml.interpreter/classification.hpp"
#include "sysml.interpreter/detail/compiler_internal.hpp"
#include "sysml.interpreter/messages.hpp"
#include "sysml.interpreter/property_tables.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/member_range.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/annotating_accessors.hpp"
#include "sysml.model/types/referent_members.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/visitors.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::vm {
namespace {

namespace codes = messages::codes;

// Whether `g` redefines `f`, directly or through a chain of redefinitions. Other heritage is not
// expanded; the bound on the chain's length ends cycles of redefinitions that a broken model has.
bool redefines(const Feature& g, const Feature& f) {
  constexpr int max_depth = 256;
  const Feature* current = &g;
  boost::container::small_vector<const Feature*, 8> pending;
  int visited = 0;
  while (current != nullptr && visited++ < max_depth) {
    const auto& rows = current->heritage_container();
    auto kinds = rows.relationship_types();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      if (!is_subtype_of(kinds[i], Types::Redefinition)) continue;
      const Element* related = rows.related_elements()[i];
      const auto* redefined = related != nullptr ? related->try_cast<Feature>() : nullptr;
      if (redefined == nullptr) continue;
      if (redefined == &f) return true;
      pending.push_back(redefined);
    }
    if (pending.empty()) break;
    current = pending.back();
    pending.pop_back();
  }
  return false;
}

// One visit of a scope's features: the remembered match.
const Feature* search_scope(const Feature& feature, const Type& scope, bool keep_looking) {
  const Feature* found = nullptr;
  auto visit = [&](const RelatedElement<FeatureMembership, Feature>& row) {
    const Feature& g = *row.element;
    if (&g == &feature) {
      found = &g;
      return keep_looking ? VisitAction::Continue : VisitAction::Stop;
    }
    if (redefines(g, feature)) {
      found = &g;
      return VisitAction::Stop;
    }
    return VisitAction::Continue;
  };
  auto visitor = wrap_related_visitor<FeatureMembership, Feature>(visit);
  visit_member_range(scope, member_selector(MemberGroup::owned_c, 1), true, visitor);
  return found;
}

// Items of a list of found features, collected in the canonical shape.
Value collect(std::vector<Value>& items) { return Value::from_vector(std::move(items)); }

std::expected<Value, Error> type_failure(std::string_view message) {
  return std::unexpected(Error{messages::kinds::type, std::string{message}});
}

std::expected<Value, Error> member_feature_of_item(const Value& item, const Feature& feature,
                                                   bool keep_looking) {
  switch (item.kind()) {
    case ValueKind::null:
      return Value{};
    case ValueKind::element:
      return Value{
          ElementRef{find_feature_in_type(feature, item.get_element()->try_cast<Type>(), keep_looking)}};
    case ValueKind::metaclass:
      return Value{ElementRef{find_feature_in_type(feature, &*item.get_metaclass().metaclass, keep_looking)}};
    case ValueKind::array:
    case ValueKind::element_list:
      return type_failure(messages::nested_arrays);
    default:
      return type_failure(messages::builtin_has_no_members);
  }
}

}  // namespace

const Feature& find_feature_in_type(const Feature& feature, const Type* scope, bool keep_looking) {
  if (scope == nullptr) return feature;
  if (const auto* chained = scope->try_cast<Feature>()) {
    if (const Feature* last = chained->last_chaining_feature()) scope = last;
  }
  while (scope != nullptr) {
    const Feature* found = search_scope(feature, *scope, keep_looking);
    if (found != nullptr && found != &feature) return *found;
    if (found == &feature && feature.owning_type() != scope) return feature;
    const auto* scope_feature = scope->try_cast<Feature>();
    if (scope_feature == nullptr) return feature;
    scope = scope_feature->owning_type();
  }
  return feature;
}

std::expected<Value, Error> member_features(const Value& value, const Feature& feature, bool keep_looking) {
  if (value.is_array()) {
    std::vector<Value> items;
    items.reserve(value.get_array().size());
    for (const Value& item : value.get_array()) {
      auto found = member_feature_of_item(item, feature, keep_looking);
      if (!found) return found;
      items.push_back(std::move(*found));
    }
    return collect(items);
  }
  if (value.is_element_list()) {
    std::vector<Value> items;
    for (ElementRef element : value.elements_or_empty()) {
      auto found = member_feature_of_item(Value{element}, feature, keep_looking);
      if (!found) return found;
      items.push_back(std::move(*found));
    }
    return collect(items);
  }
  return member_feature_of_item(value, feature, keep_looking);
}

std::expected<Value, Error> annotated_elements(const stdlib::Cached& library, const Value& value) {
  if (value.is_metaclass()) return value;
  if (value.is_element()) {
    const Element& element = *value.get_element();
    if (is_subtype_of(element.type_id(), Types::MetadataFeature) ||
        is_subtype_of(element.type_id(), Types::MetadataUsage)) {
      std::vector<Value> items;
      for (Element* annotated : sysml::annotated_elements(element)) {
        if (annotated == nullptr) continue;
        if (auto metaclass = library.metaclass(annotated->type_id()))
          items.emplace_back(BoundMetaclass{ElementRef{*annotated}, NodeRef<const Type>{*metaclass}});
      }
      return collect(items);
    }
  }
  return type_failure(messages::not_metadata_value);
}

namespace detail {
namespace {

bool is_metadata_element(const Value& value) {
  if (!value.is_element()) return false;
  Types kind = value.get_element()->type_id();
  return is_subtype_of(kind, Types::MetadataFeature) || is_subtype_of(kind, Types::MetadataUsage);
}

bool in_library(const Element& element) {
  const auto* document = element.document();
  return document != nullptr && document->document_tier() == DocumentTier::StandardLibrary;
}

bool specializes_entry(const Feature& feature, OptionalNodeRef<Feature> entry) {
  return entry && feature.specializes(*entry);
}

// The object of an access without operand: the current self, or null at the top of a filter.
CompilerValue current_self(CompilerState& c) {
  if (c.entry_mode == filter_entry && c.self_stack.size() < 2) return CompilerValue{*c.null_value};
  const CompilerValue& top = c.self_stack.peek();
  return top.is_value() ? CompilerValue{top.as_value()} : CompilerValue{top.as_address()};
}

// The value of a feature that subsets `self`, seen from the current self: the self of the type that features
// it. A feature of an enclosing type (`spaceBounder subsets self` of a feature whose nested feature refers to
// it) is that enclosing type, not the nested one, whose own redefinitions would refer back to it endlessly.
CompilerValue featuring_self(CompilerState& c, const Feature& feature) {
  CompilerValue self = current_self(c);
  // `self` itself is every type's: no walk.
  const auto self_reference = c.stdlib->self_reference();
  if (self_reference && &feature == &*self_reference) return self;
  const Type* featuring = feature.owning_type();
  if (featuring == nullptr || !self.is_value() || !self.as_value().is_element()) return self;
  for (const Type* scope = self.as_value().get_element()->try_cast<Type>(); scope != nullptr;) {
    if (scope == featuring || scope->specializes(*featuring)) {
      if (scope == &*self.as_value().get_element()) return self;
      return CompilerValue{Value{ElementRef{*scope}}};
    }
    const auto* nested = scope->try_cast<Feature>();
    scope = nested != nullptr ? nested->owning_type() : nullptr;
  }
  return self;
}

// When `feature` is an argument of `item` and `item` is an invocation whose body is running, how many
// selfs lie above that body's own (0 when it is on top). The argument is written at the call site and is
// evaluated there; the innermost running call of the invocation is the one being bound.
std::optional<std::size_t> running_invocation_depth(CompilerState& c, const Feature& feature,
                                                    const Element* item) {
  if (item == nullptr || feature.owning_type() != item) return std::nullopt;
  for (std::size_t depth = 0; depth < c.self_stack.size(); ++depth) {
    const CompilerValue& entry = c.self_stack.peek(depth);
    if (entry.is_body_self() && entry.as_value().is_element() && &*entry.as_value().get_element() == item)
      return depth;
  }
  return std::nullopt;
}

// Replaces the result slot on top by a value known now.
void settle_slot(CompilerState& c, Value value) {
  c.codegen->release_temporary();
  c.operand_stack.peek() = CompilerValue{std::move(value)};
}

// The consuming access: the result on top takes the object's place below it. Any object operand is
// accepted; a `self` operand left by a member access of `self` is simply dropped.
void complete(CompilerState& c, const AccessFeature& access) {
  if (!access.replace_operand) return;
  c.operand_stack.peek(1) = std::move(c.operand_stack.peek());
  c.operand_stack.pop_n(1);
}

// Applies a reflection accessor to the object; false when the access ended with a report.
bool reflect(CompilerState& c, const Feature& feature, PropertyAccessor accessor, const Value& object) {
  ReflectionContext context{c.stdlib};
  auto apply = [&](const Value& item) -> std::optional<Value> {
    if (!item.is_metaclass()) {
      Internal::error(c, nullptr, codes::type_error, messages::reflection_mismatch, element_path(feature),
                      item);
      return std::nullopt;
    }
    auto result = accessor(item.get_metaclass().element, context);
    if (!result) {
      Internal::error(c, nullptr, result.error().code, "{}", result.error().message);
      return std::nullopt;
    }
    return std::move(*result);
  };
  if (object.is_array()) {
    std::vector<Value> items;
    for (const Value& item : object.get_array()) {
      auto value = apply(item);
      if (!value) return false;
      items.push_back(std::move(*value));
    }
    settle_slot(c, Value::from_vector(std::move(items)));
    return true;
  }
  auto value = apply(object);
  if (!value) return false;
  settle_slot(c, std::move(*value));
  return true;
}

}  // namespace

StaticType Internal::static_type_of_feature(CompilerState& c, const Feature& feature) {
  const stdlib::Cached& library = *c.stdlib;
  const Type* general = nullptr;
  const auto& rows = feature.heritage_container();
  if (!rows.related_elements().empty()) general = rows.related_elements()[0]->try_cast<Type>();
  auto is = [&](auto entry) { return general != nullptr && entry && general == &*entry; };
  if (is(library.boolean())) return {StaticKind::boolean, MultiplicityClass::one};
  if (is(library.integer())) return {StaticKind::integer, MultiplicityClass::one};
  if (is(library.positive())) return {StaticKind::infinity, MultiplicityClass::one};
  if (is(library.rational())) return {StaticKind::rational, MultiplicityClass::one};
  if (is(library.string())) return {StaticKind::string, MultiplicityClass::one};
  return {StaticKind::element, MultiplicityClass::any, general};
}

void Internal::access_feature(CompilerState& c, const AccessFeature& access) {
  const Feature& feature = *access.feature;
  const stdlib::Cached& library = *c.stdlib;

  // 1. The library constant.
  if (lookup_builtin_constant(NodeRef<const Feature>{feature})) {
    c.operand_stack.push(builtin_constant_value(0));
    return complete(c, access);
  }
  // 2. `self`: the object itself.
  if (specializes_entry(feature, library.self_reference())) {
    if (access.on_operand) return;
    c.operand_stack.push(featuring_self(c, feature));
    return;
  }
  // 3. The result slot and the object.
  CompilerValue object = access.on_operand ? c.operand_stack.peek() : current_self(c);
  push_result_slot(c, static_type_of_feature(c, feature));

  // 4. Annotated elements of metadata.
  if (specializes_entry(feature, library.metadata_annotated_element())) {
    if (!object.is_value()) {
      c.codegen->write_get_annotated_elements(c.operand_stack.peek().as_address(), object.as_address());
      return complete(c, access);
    }
    const Value& value = object.as_value();
    if (!value.is_metaclass() && !is_metadata_element(value))
      return error(c, nullptr, codes::type_error, messages::not_metadata_feature);
    auto elements = annotated_elements(library, value);
    if (!elements) return error(c, nullptr, codes::type_error, "{}", elements.error().message);
    settle_slot(c, std::move(*elements));
    return complete(c, access);
  }

  // 5 and 6. Reflection on metaclass values.
  std::optional<PropertyAccessor> accessor;
  if (auto key = lookup_reflection_property(NodeRef<const Feature>{feature}))
    accessor = find_property_accessor(*key);
  if (accessor) {
    if (!object.is_value()) return error(c, nullptr, codes::value_error, messages::runtime_reflection);
    if (!reflect(c, feature, *accessor, object.as_value())) return;
    return complete(c, access);
  }
  if (object.is_value() && object.as_value().is_metaclass())
    error(c, nullptr, codes::type_error, messages::no_reflection, element_path(feature));

  // 7. Ordinary evaluation.
  if (!object.is_value()) {
    c.codegen->write_evaluate_feature(c.operand_stack.peek().as_address(), object.as_address(), &feature);
    return complete(c, access);
  }
  Value found;
  Value items = object.as_value();
  if (c.entry_mode == filter_entry && items.is_null()) {
    found = Value{ElementRef{feature}};
  } else {
    auto looked_up = member_features(items, feature, access.keep_looking);
    if (!looked_up) return error(c, nullptr, codes::type_error, "{}", looked_up.error().message);
    found = std::move(*looked_up);
    // Unredefined in the body's self: look again from the selfs that enclosing bodies pushed.
    auto unchanged = [&] { return found.is_element() && &*found.get_element() == &feature; };
    if (!access.on_operand && unchanged() && !c.self_stack.empty() && c.self_stack.peek().is_body_self() &&
        !(c.entry_mode == filter_entry && c.self_stack.size() < 2)) {
      for (std::size_t i = 1; i < c.self_stack.size(); ++i) {
        const CompilerValue& outer = c.self_stack.peek(i);
        if (!outer.is_value()) break;
        auto again = member_features(outer.as_value(), feature, access.keep_looking);
        if (!again) return error(c, nullptr, codes::type_error, "{}", again.error().message);
        if (!(again->is_element() && &*again->get_element() == &feature)) {
          found = std::move(*again);
          items = outer.as_value();
          break;
        }
        if (!outer.is_body_self()) break;
      }
    }
  }
  if (found.is_null()) {
    settle_slot(c, Value{});
    return complete(c, access);
  }
  std::span<const ElementRef> features = found.elements_or_empty();
  std::vector<ElementRef> from_array;
  if (found.is_array()) {
    for (const Value& item : found.get_array()) {
      if (!item.is_element()) return error(c, nullptr, codes::type_error, messages::non_features);
      from_array.push_back(item.get_element());
    }
    features = from_array;
  } else if (features.empty()) {
    return error(c, nullptr, codes::type_error, messages::non_features);
  }

  // The item of the object in which each feature was found: the same position, or the one element.
  auto item_of = [&](std::size_t i) -> const Element* {
    if (items.is_array()) {
      auto array = items.get_array();
      return i < array.size() && array[i].is_element() ? &*array[i].get_element() : nullptr;
    }
    if (items.is_element_list()) {
      auto list = items.elements_or_empty();
      return i < list.size() ? &*list[i] : nullptr;
    }
    if (items.is_element()) return &*items.get_element();
    if (items.is_metaclass()) return &*items.get_metaclass().element;
    return nullptr;
  };

  if (access.replace_operand) {
    // The object is consumed now: the collected value lands where it stood.
    pop_operand(c);
    pop_operand(c);
    push_result_slot(c, static_type_of_feature(c, feature));
  }
  schedule(c, command::CollectValues{static_cast<std::uint32_t>(features.size())});
  for (std::size_t i = features.size(); i-- > 0;) {
    const auto& g = features[i]->cast<Feature>();
    const Expression* value = value_expression(g);
    if (value == nullptr) {
      schedule(c, command::PushElement{&g});
      continue;
    }
    const Element* item = item_of(i);
    if (auto call_site = running_invocation_depth(c, g, item)) {
      const auto count = static_cast<std::uint32_t>(*call_site + 1);
      schedule(c, command::UnparkSelfs{count});
      schedule_expression(c, *value);
      schedule(c, command::ParkSelfs{count});
      continue;
    }
    bool bind = item != nullptr && item->try_cast<Type>() != nullptr;
    if (bind) schedule(c, command::PopSelf{});
    schedule_expression(c, *value);
    if (bind) schedule(c, command::PushSelfElement{item});
  }
}

namespace {

// Whether the feature owns members or a value, which makes a unit's conversion more than the library's
// declaration of one.
bool has_members_or_value(const Feature& feature) {
  return value_expression(feature) != nullptr || !feature.children().related_elements().empty();
}

}  // namespace

// Applies the conversion on top of the operands: with it as self, its conversion factor times its reference
// unit (itself reduced by the unit rules through the expressions that give it), the conversion's place
// taking the product. Each access happens only when its target is an element; a number passes through.
void Internal::schedule_unit_conversion(CompilerState& c, const Feature& factor, const Feature& reference) {
  schedule(c, command::PopSelf{});
  schedule(c, command::ApplyBinary{Operator::Multiply});
  schedule(c, command::AccessIfElement{&reference, 0, false, false});
  // Without a conversion element neither access nor the product can take place.
  schedule(c, command::AccessIfElement{&factor, 2, false, false});
  schedule(c, command::BindSelf{});
}

void Internal::access_quantity_feature(CompilerState& c, const AccessFeature& access) {
  const Feature& feature = *access.feature;
  if (c.entry_mode != quantity_entry) return access_feature(c, access);
  const stdlib::Cached& library = *c.stdlib;
  const auto prefix_factor = library.unit_prefix_factor();

  // 1. A plain number carries no prefix: the prefix's factor read from a number leaves the number.
  if ((access.on_operand & 1) != 0 && prefix_factor && feature.document() == prefix_factor->document()) {
    const CompilerValue& top = c.operand_stack.peek();
    if (top.is_value() && !top.as_value().is_element()) return;
  }

  // 2. A unit prefix stands for its factor.
  if (const auto prefix = library.unit_prefix(); prefix && prefix_factor && feature.specializes(*prefix)) {
    if (feature.owning_type() != nullptr) {
      schedule(c, command::AccessIfElement{&*prefix_factor, 0, true, true});
      return access_feature(c, access);
    }
    if (access.replace_operand) pop_operand(c);
    if (const Expression* value = value_expression(feature)) {
      schedule(c, command::AccessIfElement{&*prefix_factor, 0, true, true});
      return schedule_expression(c, *value);
    }
    schedule(c, command::PopSelf{});
    c.self_stack.push(Value{ElementRef{feature}});
    return access_feature(c, {&*prefix_factor, 0, false, false});
  }

  // 3. The two units that the SI conversions end in.
  if (in_library(feature)) {
    if (auto name = feature.declared_name(); name && (*name == "kilogram" || *name == "gram")) {
      c.operand_stack.push(Value{*name == "kilogram" ? 1.0 : 0.001});
      return complete(c, access);
    }
  }

  // 4. Any other unit is its conversion's factor times its reference unit, down to the base units.
  const auto unit_conversion = library.measurement_unit_conversion();
  const auto factor = library.unit_conversion_factor();
  const auto reference = library.unit_conversion_reference();
  if (unit_conversion && factor && reference) {
    if (const Expression* value = value_expression(feature)) {
      if (access.replace_operand) pop_operand(c);
      schedule_unit_conversion(c, *factor, *reference);
      // A value that is already a number skips the conversion's five steps.
      schedule(c, command::AccessIfElement{&*unit_conversion, 5, true, true});
      return schedule_expression(c, *value);
    }
    auto conversion = member_features(Value{ElementRef{feature}}, *unit_conversion, false);
    if (!conversion) return error(c, nullptr, codes::type_error, "{}", conversion.error().message);
    const Feature* own = nullptr;
    if (conversion->is_element()) own = conversion->get_element()->try_cast<Feature>();
    if (own != nullptr && own != &*unit_conversion && has_members_or_value(*own)) {
      if (access.replace_operand) pop_operand(c);
      schedule_unit_conversion(c, *factor, *reference);
      if (const Expression* value = value_expression(*own)) return schedule_expression(c, *value);
      c.operand_stack.push(Value{ElementRef{*own}});
      return;
    }
    // A base unit.
    c.operand_stack.push(Value{1.0});
    return complete(c, access);
  }

  // 5.
  access_feature(c, access);
}

void Internal::compile_feature_chain(CompilerState& c, const Expression& e) {
  c.element_stack.push_back(&e);
  schedule(c, command::PopElement{});
  const Expression* source = first_argument_value(e);
  if (source == nullptr) return error(c, &e, codes::model_error, messages::chain_without_source);
  const Feature* target = referent(e);
  if (target == nullptr || is_placeholder(*target))
    return error(c, &e, codes::reference_error, messages::unlinked_member);
  if (specializes_entry(*target, c.stdlib->self_reference())) return schedule_expression(c, *source);

  boost::container::small_vector<const Feature*, 4> features;
  const auto& rows = target->type_relationships_container();
  auto kinds = rows.relationship_types();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != Types::FeatureChaining) continue;
    const Element* chained = rows.related_elements()[i];
    if (const auto* f = chained != nullptr ? chained->try_cast<Feature>() : nullptr) features.push_back(f);
  }
  if (features.empty()) features.push_back(target);
  for (std::size_t i = features.size(); i-- > 0;)
    schedule(c, command::AccessFeature{{features[i], 1, true, false}});
  schedule_expression(c, *source);
}

}  // namespace detail
}  // namespace norvex::sysml::vm
