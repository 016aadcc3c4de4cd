#include "sysml.sema/implicit_specializations.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "core/contract.hpp"
#include "sysml.model/flag_properties.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/requirement_accessors.hpp"
#include "sysml.model/types/transition_accessors.hpp"
#include "sysml.sema/generated/sema_rules.hpp"
#include "sysml.sema/implied.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::sema {

using K = ImplicitSpecializationKind;

void ImplicitKeys::push_back(ImplicitKey key) {
  NORVEX_PRECONDITION(keys_.size() < keys_.capacity(), "Implicit key list capacity exhausted");
  keys_.push_back(key);
}

void ImplicitKeys::push_front(ImplicitKey key) {
  NORVEX_PRECONDITION(keys_.size() < keys_.capacity(), "Implicit key list capacity exhausted");
  keys_.insert(keys_.begin(), key);
}

namespace {

// X-like: the element is X or one of its subtypes.
bool like(const Element* element, std::initializer_list<Types> kinds) {
  if (element == nullptr) return false;
  for (Types kind : kinds)
    if (element->is(kind)) return true;
  return false;
}

const Type* owning_type_of(const Feature& feature) { return feature.owning_type(); }

// Whether the feature's own heritage holds a FeatureTyping (exactly) to a type of one of the kinds.
bool typed_by(const Feature& feature, std::initializer_list<Types> kinds) {
  const auto& heritage = feature.heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i)
    if (heritage.relationship_types()[i] == Types::FeatureTyping &&
        like(heritage.related_elements()[i], kinds))
      return true;
  return false;
}

constexpr std::initializer_list<Types> structure_kinds{Types::Structure, Types::AssociationStructure,
                                                       Types::ItemDefinition, Types::PortDefinition};
constexpr std::initializer_list<Types> class_kinds{Types::Class, Types::AssociationStructure,
                                                   Types::Interaction, Types::OccurrenceDefinition};
constexpr std::initializer_list<Types> data_type_kinds{Types::DataType, Types::AttributeDefinition};
constexpr std::initializer_list<Types> item_owner_kinds{Types::ItemUsage, Types::ConnectionUsage,
                                                        Types::ItemDefinition};
constexpr std::initializer_list<Types> part_owner_kinds{Types::PartUsage, Types::ConnectionUsage,
                                                        Types::PartDefinition};
constexpr std::initializer_list<Types> performance_owner_kinds{Types::Step,
                                                               Types::Behavior,
                                                               Types::Flow,
                                                               Types::Interaction,
                                                               Types::ActionUsage,
                                                               Types::FlowUsage,
                                                               Types::ConstraintUsage,
                                                               Types::ConstraintDefinition,
                                                               Types::ActionDefinition};

bool typed_by_structure(const Feature& f) { return typed_by(f, structure_kinds); }
bool typed_by_class(const Feature& f) { return typed_by(f, class_kinds); }
bool typed_by_data_type(const Feature& f) { return typed_by(f, data_type_kinds); }

// The owner is a class-like type, or a feature typed by a class.
bool class_context(const Type* owner) {
  if (like(owner, class_kinds)) return true;
  const auto* feature = owner != nullptr ? owner->try_cast<Feature>() : nullptr;
  return feature != nullptr && typed_by_class(*feature);
}

bool is_portion_of_occurrence(const Feature& f) { return f.is_portion() && class_context(owning_type_of(f)); }

Types membership_kind(const Element& element) {
  auto membership = element.owning_relationship();
  return membership ? membership->type_id() : Types::Element;
}

std::optional<K> performance_kind(const Feature& f) {
  const Type* owner = owning_type_of(f);
  if (is_subobject(f)) return K::owned_performance;
  if (f.is_composite() && like(owner, performance_owner_kinds)) return K::subperformance;
  if (like(owner, performance_owner_kinds)) return K::enclosed_performance;
  return std::nullopt;
}

// The requirement-constraint kind of a constraint usage.
std::optional<K> requirement_constraint_kind_of(const Feature& f) {
  auto membership = f.owning_relationship();
  if (!membership) return std::nullopt;
  if (f.type_id() == Types::RequirementUsage &&
      membership->type_id() == Types::RequirementVerificationMembership) {
    const Element* owner = membership->parent_element();
    if (owner != nullptr && owner->is(Types::RequirementUsage)) {
      auto objective = owner->owning_relationship();
      if (objective && objective->type_id() == Types::ObjectiveMembership &&
          like(objective->parent_element(),
               {Types::VerificationCaseUsage, Types::VerificationCaseDefinition}))
        return K::verification;
    }
  }
  if (membership->type_id() == Types::RequirementConstraintMembership)
    return requirement_constraint_kind(membership->cast<RequirementConstraintMembership>()) ==
                   RequirementConstraintKind::requirement
               ? K::requirement
               : K::assumption;
  return std::nullopt;
}

void add_participant(const Type& type, ImplicitKeys& keys) {
  if (const auto* feature = type.try_cast<Feature>(); feature != nullptr && is_association_end(*feature))
    keys.push_back(K::participant);
}

void add_occurrence_additions(const Feature& f, ImplicitKeys& keys) {
  add_participant(f, keys);
  if (is_suboccurrence(f)) keys.push_back(K::suboccurrence);
  if (auto portion = portion_kind(f))
    keys.push_back(*portion == PortionKind::snapshot ? K::snapshot : K::timeslice);
}

void add_performance(const Feature& f, ImplicitKeys& keys) {
  if (auto kind = performance_kind(f)) keys.push_back(*kind);
}

void add_action_additions(const Feature& f, ImplicitKeys& keys) {
  if (auto kind = owned_action_kind(f)) keys.push_back(*kind);
  add_performance(f, keys);
}

bool composite_in_item(const Feature& f) {
  return f.is_composite() && like(owning_type_of(f), item_owner_kinds);
}

}  // namespace

bool is_subobject(const Feature& f) {
  if (!f.is_composite()) return false;
  const Type* owner = owning_type_of(f);
  if (like(owner, structure_kinds)) return true;
  const auto* feature = owner != nullptr ? owner->try_cast<Feature>() : nullptr;
  return feature != nullptr && typed_by_structure(*feature);
}

bool is_subaction(const Feature& f) {
  if (!f.is_composite()) return false;
  auto membership = f.owning_relationship();
  if (membership && membership->type_id() == Types::StateSubactionMembership &&
      state_subaction_kind(membership->cast<StateSubactionMembership>()) != StateSubactionKind::do_action)
    return false;
  return like(owning_type_of(f), {Types::ActionUsage, Types::FlowUsage, Types::ActionDefinition});
}

bool is_suboccurrence(const Feature& f) {
  const Type* owner = owning_type_of(f);
  if (f.is(Types::ItemUsage) && f.is_composite() && like(owner, item_owner_kinds)) return false;
  if (f.type_id() == Types::EventOccurrenceUsage)
    return like(owner, {Types::OccurrenceUsage, Types::ConnectionUsage, Types::OccurrenceDefinition,
                        Types::FlowUsage});
  if (f.is(Types::ActionUsage) && is_subaction(f)) return false;
  return f.is_composite() && class_context(owner);
}

bool is_owned_action(const Feature& f) {
  return f.is_composite() && like(owning_type_of(f), part_owner_kinds);
}

std::optional<ImplicitSpecializationKind> owned_action_kind(const Feature& f) {
  const Type* owner = owning_type_of(f);
  const bool composite = f.is_composite();
  auto as_action = [&]() -> std::optional<K> {
    if (is_subaction(f)) return K::subaction;
    if (composite && is_owned_action(f)) return K::owned_action;
    return std::nullopt;
  };
  auto as_calculation = [&]() -> std::optional<K> {
    if (composite && like(owner, {Types::CalculationUsage, Types::CalculationDefinition}))
      return K::subcalculation;
    return as_action();
  };
  auto as_case = [&]() -> std::optional<K> {
    if (composite && like(owner, {Types::CaseUsage, Types::CaseDefinition})) return K::subcase;
    return as_calculation();
  };
  switch (f.type_id()) {
    case Types::StateUsage:
    case Types::ExhibitStateUsage: {
      auto membership = f.owning_relationship();
      const bool subaction_membership =
          membership && membership->type_id() == Types::StateSubactionMembership;
      if (composite && !subaction_membership && like(owner, {Types::StateUsage, Types::StateDefinition}))
        return is_parallel(*owner) ? K::substate : K::exclusive_state;
      return as_action();
    }
    case Types::CalculationUsage:
      return as_calculation();
    case Types::CaseUsage:
      return as_case();
    case Types::AnalysisCaseUsage:
      if (composite && like(owner, {Types::AnalysisCaseUsage, Types::AnalysisCaseDefinition}))
        return K::sub_analysis_case;
      return as_case();
    case Types::VerificationCaseUsage:
      if (composite && like(owner, {Types::VerificationCaseUsage, Types::VerificationCaseDefinition}))
        return K::sub_verification_case;
      return as_case();
    case Types::UseCaseUsage:
    case Types::IncludeUseCaseUsage:
      if ((composite || f.type_id() == Types::IncludeUseCaseUsage) &&
          like(owner, {Types::UseCaseUsage, Types::UseCaseDefinition}))
        return K::sub_use_case;
      return as_case();
    default:
      return as_action();
  }
}

bool is_association_end(const Feature& f) {
  auto membership = f.owning_relationship();
  return membership && membership->is(Types::EndFeatureMembership) &&
         like(owning_type_of(f), {Types::Association, Types::Connector, Types::ConnectorAsUsage,
                                  Types::ConnectionDefinition, Types::FlowDefinition});
}

bool is_subrequirement(const Feature& f) {
  auto membership = f.owning_relationship();
  return f.is_composite() && membership && membership->type_id() == Types::RequirementConstraintMembership &&
         requirement_constraint_kind(membership->cast<RequirementConstraintMembership>()) ==
             RequirementConstraintKind::requirement &&
         like(owning_type_of(f), {Types::RequirementUsage, Types::RequirementDefinition});
}

ImplicitSpecializationKind primary_implicit_kind(const Type& type) {
  const auto* f = type.try_cast<Feature>();
  const Type* owner = f != nullptr ? owning_type_of(*f) : nullptr;
  const Element* owning_namespace = type.owner().get();
  switch (type.type_id()) {
    case Types::Feature:
    case Types::FlowEnd:
    case Types::Usage:
    case Types::ReferenceUsage:
    case Types::AttributeUsage:
    case Types::EnumerationUsage:
      if (typed_by_structure(*f)) return is_subobject(*f) ? K::subobject : K::object;
      if (typed_by_class(*f))
        return is_suboccurrence(*f)           ? K::suboccurrence
               : is_portion_of_occurrence(*f) ? K::portion
                                              : K::occurrence;
      if (typed_by_data_type(*f)) return K::data_value;
      return K::base;
    case Types::Multiplicity:
    case Types::MultiplicityRange:
      if (like(owning_namespace, {Types::Classifier})) return K::classifier;
      if (like(owning_namespace, {Types::Feature})) return K::feature;
      return K::base;
    case Types::Step:
      if (is_subobject(*f)) return K::owned_performance;
      if (f->is_composite() && like(owner, performance_owner_kinds)) return K::subperformance;
      if (like(owner, performance_owner_kinds)) return K::enclosed_performance;
      return K::base;
    case Types::Connector:
    case Types::Succession:
    case Types::BindingConnector:
      if (typed_by_structure(*f)) return is_binary(type) ? K::binary_object : K::object;
      return is_binary(type) ? K::binary : K::base;
    case Types::Flow:
    case Types::SuccessionFlow:
      return related_feature_count_raw(type.cast<Connector>()) > 0 ? K::flow : K::base;
    case Types::PayloadFeature:
      return like(owning_namespace, {Types::FlowUsage}) ? K::message : K::payload;
    case Types::Association:
    case Types::AssociationStructure:
    case Types::Interaction:
    case Types::ConnectionDefinition:
    case Types::AllocationDefinition:
    case Types::InterfaceDefinition:
    case Types::FlowDefinition:
    case Types::ConnectionUsage:
    case Types::InterfaceUsage:
    case Types::AllocationUsage:
    case Types::BindingConnectorAsUsage:
    case Types::SuccessionAsUsage:
      return is_binary(type) ? K::binary : K::base;
    case Types::Invariant:
    case Types::AssertConstraintUsage:
    case Types::SatisfyRequirementUsage:
      return is_negated(type) ? K::negated : K::base;
    case Types::ItemUsage:
      return composite_in_item(*f) ? K::subitem : K::base;
    case Types::PartUsage: {
      const Types membership = membership_kind(type);
      const bool requirement_owner = like(owner, {Types::RequirementUsage, Types::RequirementDefinition});
      if (membership == Types::ActorMembership && requirement_owner) return K::requirement_actor;
      if (membership == Types::StakeholderMembership && requirement_owner) return K::requirement_stakeholder;
      if (membership == Types::ActorMembership && like(owner, {Types::CaseUsage, Types::CaseDefinition}))
        return K::case_actor;
      return composite_in_item(*f) ? K::subitem : K::base;
    }
    case Types::PortUsage:
      if (like(owner, part_owner_kinds)) return K::owned_port;
      return f->is_composite() ? K::subport : K::base;
    case Types::RequirementUsage:
      return is_subrequirement(*f) ? K::subrequirement : K::base;
    case Types::EventOccurrenceUsage:
      return is_suboccurrence(*f) ? K::suboccurrence : K::base;
    case Types::TransitionUsage: {
      const ActionUsage* source = transition_source(type.cast<TransitionUsage>());
      const bool state_source = like(source, {Types::StateUsage});
      if (f->is_composite() && like(owner, {Types::StateUsage, Types::StateDefinition}) && state_source)
        return K::state_transition;
      if (f->is_composite() && like(owner, {Types::ActionUsage, Types::FlowUsage, Types::ActionDefinition}))
        return state_source ? K::base : K::action_transition;
      return K::base;
    }
    case Types::ViewUsage:
      return like(owner, {Types::ViewUsage, Types::ViewDefinition}) ? K::subview : K::base;
    case Types::ViewpointUsage:
      return like(owner, {Types::ViewUsage, Types::ViewDefinition}) ? K::satisfied : K::base;
    case Types::RenderingUsage:
      return like(owner, {Types::RenderingUsage, Types::RenderingDefinition}) ? K::subrendering : K::base;
    case Types::FlowUsage:
    case Types::SuccessionFlowUsage:
      return related_feature_count(type.cast<ConnectorAsUsage>()) > 0 ? K::base : K::message;
    default:
      return K::base;
  }
}

ImplicitKeys implicit_specialization_keys(const Type& type) {
  using detail::KindBuilder;
  ImplicitKeys keys;
  const auto& row = detail::rule_rows[static_cast<std::size_t>(type.type_id())];
  if (row.kinds == KindBuilder::none || row.kinds == KindBuilder::empty) return keys;
  const auto* f = type.try_cast<Feature>();
  const Type* owner = f != nullptr ? owning_type_of(*f) : nullptr;
  keys.push_back(primary_implicit_kind(type));
  switch (row.kinds) {
    case KindBuilder::primary:
      break;
    case KindBuilder::performance:
      add_participant(type, keys);
      add_performance(*f, keys);
      break;
    case KindBuilder::occurrence:
    case KindBuilder::rendering:
      add_occurrence_additions(*f, keys);
      if (row.kinds == KindBuilder::rendering) {
        if (composite_in_item(*f)) keys.push_back(K::subpart);
        if (membership_kind(type) == Types::ViewRenderingMembership)
          keys.push_back(ImplicitKey(K::view_rendering, static_cast<std::uint8_t>(Types::Redefinition)));
      }
      break;
    case KindBuilder::connection:
      add_participant(type, keys);
      if (composite_in_item(*f)) keys.push_back(K::subpart);
      break;
    case KindBuilder::accept_action: {
      auto membership = type.owning_relationship();
      if (membership && membership->type_id() == Types::TransitionFeatureMembership &&
          transition_feature_kind(membership->cast<TransitionFeatureMembership>()) ==
              TransitionFeatureKind::trigger) {
        keys.clear();
        return keys;
      }
      add_occurrence_additions(*f, keys);
      add_action_additions(*f, keys);
      break;
    }
    case KindBuilder::action:
      add_occurrence_additions(*f, keys);
      add_action_additions(*f, keys);
      break;
    case KindBuilder::flow:
      add_participant(type, keys);
      if (is_suboccurrence(*f)) keys.push_back(K::suboccurrence);
      if (auto portion = portion_kind(*f))
        keys.push_back(*portion == PortionKind::snapshot ? K::snapshot : K::timeslice);
      add_action_additions(*f, keys);
      break;
    case KindBuilder::constraint:
    case KindBuilder::satisfy_requirement:
      add_occurrence_additions(*f, keys);
      if (auto kind = requirement_constraint_kind_of(*f)) keys.push_front(*kind);
      if (composite_in_item(*f)) keys.push_back(K::checked_constraint);
      add_performance(*f, keys);
      if (row.kinds == KindBuilder::satisfy_requirement &&
          like(owner, {Types::ViewUsage, Types::ViewDefinition}) &&
          like(satisfied_requirement(type.cast<SatisfyRequirementUsage>()), {Types::ViewpointUsage}))
        keys.push_back(ImplicitKey(K::satisfied, static_cast<std::uint8_t>(Types::Subsetting)));
      break;
    case KindBuilder::reference: {
      const auto* transition = owner != nullptr ? owner->try_cast<TransitionUsage>() : nullptr;
      auto membership = type.owning_relationship();
      if (transition != nullptr && membership && transition->payload_member() == membership.get()) {
        keys.clear();
        return keys;
      }
      add_participant(type, keys);
      break;
    }
    case KindBuilder::port:
      add_participant(type, keys);
      break;
    case KindBuilder::none:
    case KindBuilder::empty:
      break;
  }
  // The conditional kinds of the metaclass's row, in their fixed order.
  if ((row.extras & detail::extra_participant) != 0) add_participant(type, keys);
  if ((row.extras & detail::extra_life) != 0 && is_individual(type)) keys.push_back(K::life);
  if ((row.extras & detail::extra_subpart) != 0 && composite_in_item(*f)) keys.push_back(K::subpart);
  if ((row.extras & detail::extra_if_then_else) != 0 &&
      type.cast<IfActionUsage>().else_action_member() != nullptr)
    keys.push_back(K::if_then_else);
  if ((row.extras & detail::extra_performed_action) != 0 && like(owner, part_owner_kinds))
    keys.push_back(K::performed_action);
  if ((row.extras & detail::extra_subrequirement) != 0 && is_subrequirement(*f))
    keys.push_back(K::subrequirement);
  return keys;
}

namespace {

// The default relationship of the type's metaclass: Specialization, Subclassification, Redefinition or
// Subsetting; none for anything that is not a type.
std::optional<Types> default_relationship(const Type& type) {
  if (type.type_id() == Types::PayloadFeature) return Types::Redefinition;
  if (type.is(Types::Feature)) return Types::Subsetting;
  if (type.is(Types::Classifier)) return Types::Subclassification;
  return Types::Specialization;
}

std::string joined_name(stdlib::NameSegments name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i != 0) out += "'::'";
    out += name[i];
  }
  return out;
}

DiagnosticArgs args_at(const Type& type, std::string_view code) {
  DiagnosticArgs args;
  args.segment = NodeSegmentSource{&type};
  args.code = code;
  args.severity = DiagnosticSeverity::error;
  return args;
}

void report_missing(const Type& type, ImplicitSpecializationKind kind, stdlib::ImplicitSupertype supertype,
                    const SemaContext& context) {
  const auto name = stdlib::implicit_supertype_qualified_name(supertype);
  DiagnosticArgs args = args_at(type, "implicit-supertype");
  std::size_t found = 0;
  if (context.index != nullptr && !name.empty()) {
    context.index->visit(StringID(name[0]), [&](const IndexedSymbol& symbol) {
      ++found;
      const auto& membership = static_cast<const Element&>(*symbol.node);
      const Element* top =
          membership.is(Types::Relationship) ? membership.cast<Relationship>().target_element() : &membership;
      if (top == nullptr) top = &membership;
      DiagnosticRelatedInformation related;
      related.uri = top->document_ref().url();
      related.segment = resolve_segment(NodeFieldSegmentSource{
          top,
          top->declared_name() ? std::string_view("declaredName") : std::string_view("declaredShortName"),
          0});
      related.message = "Top-level element declared here";
      related.document = &top->document_ref();
      args.related_information.push_back(std::move(related));
    });
  }
  const std::string_view reason = found == 0   ? "no standard library found"
                                  : found == 1 ? "invalid standard library"
                                               : "multiple ambiguous top-level elements found";
  context.report(args, "Could not find implicit supertype {}.{} ('{}') - {}.", type_name(type.type_id()),
                 stdlib::kind_name(kind), joined_name(name), reason);
}

void add_one(Type& type, ImplicitKey key, Type& general, const SemaContext& context) {
  auto relationship = key.relationship() != 0 ? std::optional<Types>(static_cast<Types>(key.relationship()))
                                              : default_relationship(type);
  if (!relationship) return;
  std::optional<Types> expected;
  if (*relationship == Types::Subclassification && !general.is(Types::Classifier))
    expected = Types::Classifier;
  if ((*relationship == Types::Subsetting || *relationship == Types::Redefinition) &&
      !general.is(Types::Feature))
    expected = Types::Feature;
  if (expected) {
    DiagnosticArgs args = args_at(type, "implicit-supertype");
    std::string name;
    for (const Element* e = &general; e != nullptr && e->parent_element() != nullptr;) {
      if (auto n = e->name(); n && !e->is(Types::Relationship))
        name = std::string(n->view()) + (name.empty() ? "" : "'::'" + name);
      e = e->parent_element();
    }
    context.report(args, "Invalid implicit supertype {}.{}, expected {} but got {} ('{}').",
                   type_name(type.type_id()), stdlib::kind_name(key.kind()), type_name(*expected),
                   type_name(general.type_id()), name);
    return;
  }
  if (&general == &type) return;
  const auto& heritage = type.heritage_container();
  for (Element* related : heritage.related_elements())
    if (related == &general) return;
  if (type.specializes(general)) return;
  add_implied_supertype(type, general, *relationship);
}

}  // namespace

void add_implicit_specializations(Type& type, std::span<const ImplicitKey> keys, const SemaContext& context) {
  struct Entry {
    ImplicitKey key;
    std::optional<stdlib::ImplicitSupertype> supertype;
  };
  boost::container::small_vector<Entry, 12> entries;
  for (ImplicitKey key : keys) {
    auto supertype = stdlib::implicit_supertype_for(type.type_id(), key.kind());
    if (!supertype) {
      DiagnosticArgs args = args_at(type, "internal-error");
      context.report(args, "{}.{} has no implicit supertype assigned.", type_name(type.type_id()),
                     stdlib::kind_name(key.kind()));
    }
    entries.push_back({key, supertype});
  }
  for (auto& entry : entries) {
    if (!entry.supertype) continue;
    for (const auto& other : entries)
      if (&other != &entry && other.supertype &&
          stdlib::implicit_supertype_specializes(*other.supertype, *entry.supertype)) {
        entry.supertype.reset();
        break;
      }
  }
  for (const auto& entry : entries) {
    if (!entry.supertype) continue;
    OptionalNodeRef<Type> general;
    if (context.cache != nullptr) {
      const auto index = static_cast<std::size_t>(*entry.supertype);
      general = context.cache->implicit_supertypes()[index];
    }
    if (!general) {
      report_missing(type, entry.key.kind(), *entry.supertype, context);
      continue;
    }
    add_one(type, entry.key, *general, context);
  }
}

}  // namespace norvex::sysml::sema
