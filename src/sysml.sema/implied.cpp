#include "sysml.sema/implied.hpp"

#include <algorithm>
#include <boost/container/small_vector.hpp>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/implied_relationships.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/derived_accessors.hpp"
#include "sysml.model/types/operator_expression.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.model/visitors.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.sema/generated/sema_rules.hpp"

namespace norvex::sysml::sema {

namespace {

bool like(const Element* element, std::initializer_list<Types> kinds) {
  if (element == nullptr) return false;
  for (Types kind : kinds)
    if (element->is(kind)) return true;
  return false;
}

bool is_behavioral(const Element& type) {
  return like(&type, {Types::Step, Types::Behavior, Types::Flow, Types::Interaction, Types::ActionUsage,
                      Types::FlowUsage, Types::ConstraintUsage, Types::ConstraintDefinition,
                      Types::ActionDefinition});
}

bool is_function_like(const Element& type) {
  return like(&type, {Types::Expression, Types::Function, Types::CalculationUsage, Types::ConstraintUsage,
                      Types::ConstraintDefinition, Types::CalculationDefinition});
}

// The first Redefinition (or subtype) of the feature's own heritage.
Relationship* first_redefinition(const Feature& feature) {
  const auto& heritage = feature.heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i)
    if (is_subtype_of(heritage.relationship_types()[i], Types::Redefinition))
      return &heritage.relationship(i);
  return nullptr;
}

// A feature needs matching when it redefines nothing or only through an implied first redefinition.
bool needs_matching(const Feature& feature) {
  Relationship* redefinition = first_redefinition(feature);
  return redefinition == nullptr || redefinition->is_implied();
}

Feature* feature_target_of(Type* type) {
  auto* feature = type != nullptr ? type->try_cast<Feature>() : nullptr;
  if (feature == nullptr) return nullptr;
  if (Feature* last = last_chaining_feature(*feature)) return last;
  return feature;
}

using FeatureList = boost::container::small_vector<Feature*, 8>;

struct RelatedFeatures {
  FeatureList ends;
  FeatureList parameters;
  Feature* result = nullptr;
  Feature* objective = nullptr;
};

// Sorts the type's owned features into ends, parameters, result and objective; the first `skip_ends`
// ends and `skip_parameters` parameters met are counted but not kept.
void collect_owned(const Type& type, RelatedFeatures& out, bool ends, bool parameters, std::size_t skip_ends,
                   std::size_t skip_parameters) {
  const bool behavioral = parameters && is_behavioral(type);
  std::size_t seen_ends = 0;
  std::size_t seen_parameters = 0;
  auto sort = [&](Relationship& membership, Feature& feature) {
    const Types kind = membership.type_id();
    if (kind == Types::ObjectiveMembership) {
      if (out.objective == nullptr) out.objective = &feature;
      return;
    }
    if (ends && (is_subtype_of(kind, Types::EndFeatureMembership) || feature.type_id() == Types::FlowEnd ||
                 feature.is_end())) {
      if (seen_ends++ >= skip_ends) out.ends.push_back(&feature);
      return;
    }
    if (behavioral && (is_subtype_of(kind, Types::ParameterMembership) || feature.direction().has_value())) {
      if (kind == Types::ReturnParameterMembership) {
        if (out.result == nullptr) out.result = &feature;
        return;
      }
      if (seen_parameters++ >= skip_parameters) out.parameters.push_back(&feature);
    }
  };
  // The owned features in member order, those of the class's dedicated member slots included (a
  // connector's ends first, the subject of a satisfy, the payload of a send, ...).
  EachElementVisitor visitor{[&](Element* element) {
    if (element == nullptr || !is_subtype_of(element->type_id(), Types::OwningMembership)) return;
    auto& membership = element->cast<Membership>();
    Element* member = membership.owned_member_element();
    if (member != nullptr && member->is(Types::Feature)) sort(membership, member->cast<Feature>());
  }};
  type.visit_owned_c(visitor);
}

// The general's related features with those it inherits past the positions it holds itself.
void collect_with_inherited(const Type& general, RelatedFeatures& out, bool ends, bool parameters) {
  collect_owned(general, out, ends, parameters, 0, 0);
  auto stream = general.heritage_stream(true);
  while (auto entry = stream.pop()) {
    if (entry->general == nullptr || is_placeholder(*entry->general)) continue;
    if (!ends && !is_behavioral(*entry->general)) continue;
    RelatedFeatures more;
    collect_owned(*entry->general, more, ends, parameters, out.ends.size(), out.parameters.size());
    out.ends.insert(out.ends.end(), more.ends.begin(), more.ends.end());
    out.parameters.insert(out.parameters.end(), more.parameters.begin(), more.parameters.end());
    if (out.result == nullptr) out.result = more.result;
    if (out.objective == nullptr) out.objective = more.objective;
  }
}

void pair_by_position(const FeatureList& own, const FeatureList& general) {
  const std::size_t n = std::min(own.size(), general.size());
  for (std::size_t i = 0; i < n; ++i)
    if (own[i] != general[i] && needs_matching(*own[i])) redefine_implied(*own[i], *general[i]);
}

// The general types of the given kinds in heritage order, without duplicates.
boost::container::small_vector<Type*, 8> general_types_of_kind(const Type& type,
                                                               std::initializer_list<Types> kinds) {
  boost::container::small_vector<Type*, 8> out;
  const auto& heritage = type.heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    if (!is_subtype_of(heritage.relationship_types()[i], Types::Specialization)) continue;
    Element* general = heritage.related_elements()[i];
    if (!like(general, kinds) || is_placeholder(*general)) continue;
    auto* as_type = &general->cast<Type>();
    if (std::find(out.begin(), out.end(), as_type) == out.end()) out.push_back(as_type);
  }
  // A feature chain counts with the feature it ends in.
  if (const auto* feature = type.try_cast<Feature>())
    if (Feature* last = last_chaining_feature(*feature);
        last != nullptr && like(last, kinds) && std::find(out.begin(), out.end(), last) == out.end())
      out.push_back(last);
  return out;
}

Feature* member_feature(Relationship* membership) {
  if (membership == nullptr) return nullptr;
  Element* target = membership->target_element();
  return target != nullptr ? target->try_cast<Feature>() : nullptr;
}

}  // namespace

void mark_implied(Relationship& relationship) {
  relationship.set_implied(true);
  relationship.set_sema_state(SemaState::resolved);
  if (auto* specialization = relationship.try_cast<Specialization>()) specialization->set_is_ignored(true);
  if (relationship.is(Types::Redefinition)) record_redefinition(relationship);
}

void mark_implied(Relationship& relationship, bool resolved) {
  relationship.set_implied(true);
  if (resolved) relationship.set_sema_state(SemaState::resolved);
  if (relationship.is(Types::Redefinition)) record_redefinition(relationship);
}

Relationship& add_implied_supertype(Type& type, Type& general, Types kind) {
  Relationship& relationship = append_heritage(type, general, kind);
  mark_implied(relationship);
  return relationship;
}

void redefine_implied(Feature& feature, Feature& redefined) {
  const auto& heritage = feature.heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i)
    if (is_subtype_of(heritage.relationship_types()[i], Types::Redefinition) &&
        heritage.related_elements()[i] == &redefined)
      return;
  add_implied_supertype(feature, redefined, Types::Redefinition);
}

void record_redefinition(const Relationship& relationship) {
  const auto* redefinition = relationship.try_cast<Redefinition>();
  if (redefinition == nullptr) return;
  Feature* redefining = redefinition->redefining_feature();
  Feature* redefined = redefinition->redefined_feature();
  if (redefining == nullptr || redefined == nullptr || is_placeholder(*redefined)) return;
  Type* owner = redefining->owning_type();
  Type* redefined_owner = redefined->owning_type();
  if (owner == nullptr || redefined_owner == nullptr) return;
  auto& table = owner->redefined_names().entries;
  for (const auto& name : {redefined->name(), redefined->short_name()}) {
    if (!name || name->view().empty()) continue;
    auto position =
        std::lower_bound(table.begin(), table.end(), *name,
                         [](const auto& entry, const StringID& n) { return entry.first.view() < n.view(); });
    table.insert(position, {*name, redefined_owner});
  }
}

void assign_implied_names(Element& target, const Element& source) {
  target.set_name(source.name());
  target.set_short_name(source.short_name());
}

void redefine_related_features(Type& type) {
  RelatedFeatures own;
  collect_owned(type, own, true, true, 0, 0);
  const bool ends =
      std::any_of(own.ends.begin(), own.ends.end(), [](Feature* f) { return needs_matching(*f); });
  const bool parameters = own.result != nullptr || std::any_of(own.parameters.begin(), own.parameters.end(),
                                                               [](Feature* f) { return needs_matching(*f); });
  if (!ends && !parameters && own.objective == nullptr) return;

  boost::container::small_vector<Type*, 8> generals;
  const auto& heritage = type.heritage_container();
  if (auto row = first_conjugation_row(type)) {
    if (Element* general = heritage.related_elements()[*row]) generals.push_back(&general->cast<Type>());
  } else {
    for (std::size_t i = 0; i < heritage.size(); ++i)
      if (Element* general = heritage.related_elements()[i]; general != nullptr && general->is(Types::Type))
        generals.push_back(&general->cast<Type>());
  }
  for (Type* general : generals) {
    if (general == nullptr || is_placeholder(*general)) continue;
    if (Feature* target = feature_target_of(general)) general = target;
    if (general == &type) continue;
    if (!is_behavioral(*general) && !ends && own.objective == nullptr) continue;
    RelatedFeatures inherited;
    collect_with_inherited(*general, inherited, ends, parameters);
    if (ends) pair_by_position(own.ends, inherited.ends);
    if (parameters) pair_by_position(own.parameters, inherited.parameters);
    if (own.result != nullptr && inherited.result != nullptr && own.result != inherited.result)
      redefine_implied(*own.result, *inherited.result);
    if (own.objective != nullptr && inherited.objective != nullptr && own.objective != inherited.objective)
      redefine_implied(*own.objective, *inherited.objective);
  }
}

namespace {

Type* instantiated_type_of(const Type& expression) {
  const auto* instantiation = expression.try_cast<InstantiationExpression>();
  return instantiation != nullptr ? instantiated_type(*instantiation) : nullptr;
}

// The arguments of `arguments` (its members through a ParameterMembership) redefine the public
// features of `type` in order.
void redefine_ctor_args(Type& type, Type& arguments) {
  boost::container::small_vector<Feature*, 8> args;
  const auto& children = arguments.children();
  for (std::size_t i = 0; i < children.size(); ++i)
    if (is_subtype_of(children.relationship_types()[i], Types::ParameterMembership))
      if (Feature* f = member_feature(&children.relationship(i))) args.push_back(f);
  if (args.empty()) return;
  if (Relationship* first = first_redefinition(*args.front()); first != nullptr && !first->is_implied())
    return;
  // The features are the type's own and then the ones it inherits: positional arguments past the owned
  // features bind inherited ones, and a feature typed by a behavior offers that behavior's parameters.
  std::size_t next = 0;
  Visitable<FeatureMembership, Feature>(type.feature_membership())
      .visit([&](const RelatedElement<FeatureMembership, Feature>& pair) {
        if (pair.relationship->visibility() != VisibilityKind::Public) return VisitAction::Continue;
        redefine_implied(*args[next++], *pair.element);
        return next < args.size() ? VisitAction::Continue : VisitAction::Stop;
      });
}

}  // namespace

void type_invocation_expression(Type& expression) {
  Type* type = instantiated_type_of(expression);
  if (type == nullptr || is_placeholder(*type)) return;
  add_implied_supertype(expression, *type,
                        type->is(Types::Feature) ? Types::Subsetting : Types::FeatureTyping);
}

void redefine_instantiation_args(Type& expression) {
  Type* type = instantiated_type_of(expression);
  if (type == nullptr || is_placeholder(*type)) return;
  if (Feature* target = feature_target_of(type)) type = target;
  if (is_function_like(*type))
    redefine_related_features(expression);
  else
    redefine_ctor_args(*type, expression);
}

void redefine_constructor_result_args(Type& expression) {
  Feature* result = nullptr;
  const auto& children = expression.children();
  for (std::size_t i = 0; i < children.size() && result == nullptr; ++i)
    if (children.relationship_types()[i] == Types::ReturnParameterMembership)
      result = member_feature(&children.relationship(i));
  Type* type = instantiated_type_of(expression);
  if (result == nullptr || type == nullptr || is_placeholder(*type)) return;
  if (Feature* target = feature_target_of(type)) type = target;
  redefine_ctor_args(*type, *result);
}

void redefine_state_actions(Type& state) {
  auto actions_of = [](const Type& type) {
    std::array<Feature*, 3> actions{};
    const auto& children = type.children();
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (children.relationship_types()[i] != Types::StateSubactionMembership) continue;
      auto& membership = children.relationship(i).cast<StateSubactionMembership>();
      auto& slot = actions[static_cast<std::size_t>(state_subaction_kind(membership))];
      if (slot == nullptr) slot = member_feature(&membership);
    }
    return actions;
  };
  const auto own = actions_of(state);
  if (std::all_of(own.begin(), own.end(), [](Feature* f) { return f == nullptr; })) return;
  for (Type* general : general_types_of_kind(state, {Types::StateUsage, Types::StateDefinition})) {
    const auto inherited = actions_of(*general);
    for (std::size_t k = 0; k < 3; ++k)
      if (own[k] != nullptr && inherited[k] != nullptr && own[k] != inherited[k])
        redefine_implied(*own[k], *inherited[k]);
  }
}

void redefine_transition_parts(Type& transition) {
  auto parts_of = [](const TransitionUsage& t) {
    return std::array<Feature*, 3>{member_feature(t.guard_expression_member()),
                                   member_feature(t.effect_action_member()),
                                   member_feature(t.trigger_action_member())};
  };
  const auto own = parts_of(transition.cast<TransitionUsage>());
  if (std::all_of(own.begin(), own.end(), [](Feature* f) { return f == nullptr; })) return;
  for (Type* general : general_types_of_kind(transition, {Types::TransitionUsage})) {
    const auto inherited = parts_of(general->cast<TransitionUsage>());
    for (std::size_t k = 0; k < 3; ++k)
      if (own[k] != nullptr && inherited[k] != nullptr && own[k] != inherited[k])
        redefine_implied(*own[k], *inherited[k]);
  }
}

void redefine_flow_payload(Type& flow) {
  auto payload_of = [](const Type& type) -> Feature* {
    if (const auto* f = type.try_cast<Flow>()) return member_feature(f->payload_feature_member());
    if (const auto* f = type.try_cast<FlowUsage>()) return member_feature(f->payload_feature_member());
    return nullptr;
  };
  Feature* own = payload_of(flow);
  if (own == nullptr) return;
  for (Type* general : general_types_of_kind(flow, {Types::Flow, Types::FlowUsage}))
    if (Feature* inherited = payload_of(*general); inherited != nullptr && inherited != own)
      redefine_implied(*own, *inherited);
}

void redefine_classification_operand(Type& expression) {
  auto operand_of = [](const Type& type) -> Feature* {
    const auto* op = type.try_cast<OperatorExpression>();
    if (op == nullptr) return nullptr;
    const auto kind = op->operator_kind();
    if (kind != Operator::IsType && kind != Operator::HasType && kind != Operator::At &&
        kind != Operator::AtAt)
      return nullptr;
    const auto& children = type.children();
    for (std::size_t i = 0; i < children.size(); ++i)
      if (is_subtype_of(children.relationship_types()[i], Types::FeatureMembership))
        if (Feature* f = member_feature(&children.relationship(i))) return f;
    return nullptr;
  };
  Feature* own = operand_of(expression);
  if (own == nullptr) return;
  for (Type* general : general_types_of_kind(expression, {Types::OperatorExpression}))
    if (Feature* inherited = operand_of(*general); inherited != nullptr && inherited != own)
      redefine_implied(*own, *inherited);
}

namespace {

Feature* first_target_of(const Feature& feature, Types relationship, std::initializer_list<Types> kinds) {
  const auto& heritage = feature.heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    if (!is_subtype_of(heritage.relationship_types()[i], relationship)) continue;
    if (relationship == Types::Subsetting && heritage.relationship_types()[i] != Types::ReferenceSubsetting)
      continue;
    Element* target = heritage.related_elements()[i];
    if (target != nullptr && like(target, kinds) && !is_placeholder(*target)) return &target->cast<Feature>();
  }
  return nullptr;
}

Feature* usage_naming_feature(const Feature& feature) {
  if (auto membership = feature.owning_relationship();
      membership && membership->type_id() == Types::VariantMembership)
    if (Feature* referenced = first_target_of(feature, Types::Subsetting, {Types::Feature}))
      return referenced;
  return first_target_of(feature, Types::Redefinition, {Types::Feature});
}

}  // namespace

std::optional<Feature*> naming_feature(const Feature& feature) {
  Feature* result = nullptr;
  switch (detail::rule_rows[static_cast<std::size_t>(feature.type_id())].naming) {
    case detail::NamingRule::none:
      return std::nullopt;
    case detail::NamingRule::redefinition:
      result = first_target_of(feature, Types::Redefinition, {Types::Feature});
      break;
    case detail::NamingRule::usage:
      result = usage_naming_feature(feature);
      break;
    case detail::NamingRule::reference: {
      const Type* owner = feature.owning_type();
      const auto* transition = owner != nullptr ? owner->try_cast<TransitionUsage>() : nullptr;
      auto membership = feature.owning_relationship();
      if (transition != nullptr && membership && transition->payload_member() == membership.get()) {
        Feature* trigger = member_feature(transition->trigger_action_member());
        if (trigger == nullptr) return std::nullopt;
        const auto& children = trigger->children();
        for (std::size_t i = 0; i < children.size() && result == nullptr; ++i)
          if (is_subtype_of(children.relationship_types()[i], Types::ParameterMembership))
            result = member_feature(&children.relationship(i));
      } else {
        result = usage_naming_feature(feature);
      }
      break;
    }
    case detail::NamingRule::constraint: {
      auto membership = feature.owning_relationship();
      const Types kind = membership ? membership->type_id() : Types::Element;
      if (kind == Types::RequirementConstraintMembership ||
          kind == Types::RequirementVerificationMembership || kind == Types::FramedConcernMembership)
        result = first_target_of(
            feature, Types::Subsetting,
            {Types::ConstraintUsage, Types::RequirementUsage, Types::ConcernUsage, Types::ViewpointUsage,
             Types::AssertConstraintUsage, Types::SatisfyRequirementUsage});
      if (result == nullptr) result = usage_naming_feature(feature);
      break;
    }
    case detail::NamingRule::perform: {
      // The performed action is the feature that the usage references, the last feature of a chain.
      Feature* performed = first_target_of(feature, Types::Subsetting, {Types::Feature});
      if (performed != nullptr)
        if (Feature* last = last_chaining_feature(*performed)) performed = last;
      if (performed != nullptr && performed != &feature && performed->is(Types::ActionUsage))
        result = performed;
      else
        result = usage_naming_feature(feature);
      break;
    }
  }
  if (result == nullptr || is_placeholder(*result)) return std::nullopt;
  return result;
}

void name_from_naming_feature(Feature& feature) {
  if (feature.declared_name() || feature.declared_short_name()) return;
  auto source = naming_feature(feature);
  if (!source) return;
  assign_implied_names(feature, **source);
}

}  // namespace norvex::sysml::sema
