#include "sysml.sema/model_queries.hpp"

#include <boost/container/small_vector.hpp>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/implied_relationships.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.sema/implied.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::sema {

namespace {

bool is_connector_or_transition(Types kind) {
  switch (kind) {
    case Types::Connector:
    case Types::Flow:
    case Types::Succession:
    case Types::SuccessionFlow:
    case Types::BindingConnector:
    case Types::ConnectorAsUsage:
    case Types::ConnectionUsage:
    case Types::InterfaceUsage:
    case Types::AllocationUsage:
    case Types::TransitionUsage:
    case Types::BindingConnectorAsUsage:
    case Types::SuccessionAsUsage:
      return true;
    default:
      return false;
  }
}

// The owned member of the row, when the row is an owning membership whose member it owns.
Element* owned_member(const Namespace& ns, std::size_t i) {
  const auto& children = ns.children();
  if (!is_subtype_of(children.relationship_types()[i], Types::OwningMembership)) return nullptr;
  Element* member = children.related_elements()[i];
  if (member == nullptr || member->parent_element() != &children.relationship(i)) return nullptr;
  return member;
}

// A flow usage whose end list is empty or starts with an end membership declares its ends.
bool declares_ends(const Element& flow) {
  const auto& ends = flow.cast<ConnectorAsUsage>().ends();
  return ends.size() == 0 || is_subtype_of(ends.relationship_types()[0], Types::EndFeatureMembership);
}

}  // namespace

bool is_behavioral_owner(const Element& type) {
  switch (type.type_id()) {
    case Types::Step:
    case Types::Expression:
    case Types::Behavior:
    case Types::Function:
    case Types::LiteralExpression:
    case Types::LiteralString:
    case Types::LiteralRational:
    case Types::FeatureReferenceExpression:
    case Types::LiteralInteger:
    case Types::InstantiationExpression:
    case Types::InvocationExpression:
    case Types::ConstructorExpression:
    case Types::OperatorExpression:
    case Types::SelectExpression:
    case Types::CollectExpression:
    case Types::LiteralBoolean:
    case Types::NullExpression:
    case Types::LiteralInfinity:
    case Types::FeatureChainExpression:
    case Types::MetadataAccessExpression:
    case Types::BooleanExpression:
    case Types::Predicate:
    case Types::Invariant:
    case Types::Flow:
    case Types::Interaction:
    case Types::SuccessionFlow:
    case Types::ActionUsage:
    case Types::FlowUsage:
    case Types::StateUsage:
    case Types::TransitionUsage:
    case Types::AcceptActionUsage:
    case Types::CalculationUsage:
    case Types::ConstraintUsage:
    case Types::RequirementUsage:
    case Types::ConstraintDefinition:
    case Types::RequirementDefinition:
    case Types::ConcernUsage:
    case Types::ConcernDefinition:
    case Types::CaseUsage:
    case Types::ActionDefinition:
    case Types::CalculationDefinition:
    case Types::CaseDefinition:
    case Types::AnalysisCaseUsage:
    case Types::AnalysisCaseDefinition:
    case Types::VerificationCaseUsage:
    case Types::VerificationCaseDefinition:
    case Types::UseCaseUsage:
    case Types::UseCaseDefinition:
    case Types::ViewpointUsage:
    case Types::ViewpointDefinition:
    case Types::SuccessionFlowUsage:
    case Types::FlowDefinition:
    case Types::AssertConstraintUsage:
    case Types::SatisfyRequirementUsage:
    case Types::ControlNode:
    case Types::JoinNode:
    case Types::ForkNode:
    case Types::MergeNode:
    case Types::LoopActionUsage:
    case Types::ForLoopActionUsage:
    case Types::TriggerInvocationExpression:
    case Types::AssignmentActionUsage:
    case Types::IfActionUsage:
    case Types::SendActionUsage:
    case Types::PerformActionUsage:
    case Types::DecisionNode:
    case Types::WhileLoopActionUsage:
    case Types::StateDefinition:
    case Types::ExhibitStateUsage:
    case Types::IncludeUseCaseUsage:
    case Types::TerminateActionUsage:
    case Types::IndexExpression:
      return true;
    default:
      return false;
  }
}

OptionalNodeRef<Feature> find_previous_feature(const Feature& feature) {
  auto owner = feature.owner();
  if (!owner || !owner->is(Types::Type)) return {};
  const auto& ns = owner->cast<Namespace>();
  const bool skip_parameters = is_behavioral_owner(*owner);
  const auto& children = ns.children();
  Feature* candidate = nullptr;
  for (std::size_t i = 0; i < children.size(); ++i) {
    Element* member = owned_member(ns, i);
    if (member == &feature) break;
    if (member == nullptr || !member->is(Types::Feature) || is_connector_or_transition(member->type_id()))
      continue;
    auto& x = member->cast<Feature>();
    if (skip_parameters && is_subtype_of(children.relationship_types()[i], Types::FeatureMembership) &&
        x.direction().has_value())
      continue;
    if (member->is(Types::FlowUsage) && declares_ends(*member)) continue;
    candidate = &x;
  }
  return candidate;
}

OptionalNodeRef<Feature> find_next_feature(const Feature& feature) {
  auto owner = feature.owner();
  if (!owner || !owner->is(Types::Type)) return {};
  const auto& ns = owner->cast<Namespace>();
  const auto& children = ns.children();
  bool passed = false;
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!is_subtype_of(children.relationship_types()[i], Types::FeatureMembership)) continue;
    Element* member = owned_member(ns, i);
    if (member == nullptr || !member->is(Types::Feature)) continue;
    if (passed) return member->cast<Feature>();
    passed = member == &feature;
  }
  return {};
}

std::optional<RelatedPair> first_owned_end_feature(const Namespace& ns) {
  const auto& children = ns.children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!is_subtype_of(children.relationship_types()[i], Types::FeatureMembership)) continue;
    Element* member = owned_member(ns, i);
    if (member != nullptr && member->is(Types::Feature) && member->cast<Feature>().is_end())
      return RelatedPair{&children.relationship(i), member};
  }
  return std::nullopt;
}

OptionalNodeRef<Expression> first_directed_argument(const Namespace& ns, FeatureDirectionKind direction) {
  const auto& children = ns.children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!is_subtype_of(children.relationship_types()[i], Types::FeatureMembership)) continue;
    Element* member = owned_member(ns, i);
    if (member == nullptr || !member->is(Types::Feature)) continue;
    auto& feature = member->cast<Feature>();
    const auto own = feature.direction();
    if (!own || (*own != direction && *own != FeatureDirectionKind::inout)) continue;
    Relationship* value = feature.feature_value_member();
    Element* expression = value != nullptr ? value->target_element() : nullptr;
    if (expression != nullptr && expression->is(Types::Expression)) return expression->cast<Expression>();
  }
  return {};
}

std::optional<RelatedPair> first_related_of_kinds(const Type& type,
                                                  std::initializer_list<Types> relationships,
                                                  std::initializer_list<Types> elements) {
  const auto& heritage = type.heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    Element* element = heritage.related_elements()[i];
    if (element == nullptr) continue;
    bool relationship_fits = false;
    for (Types kind : relationships)
      relationship_fits |= is_subtype_of(heritage.relationship_types()[i], kind);
    bool element_fits = false;
    for (Types kind : elements) element_fits |= element->is(kind);
    if (relationship_fits && element_fits) return RelatedPair{&heritage.relationship(i), element};
  }
  return std::nullopt;
}

bool has_type_featuring(const Type& type) {
  const auto& relationships = type.type_relationships_container();
  for (std::size_t i = 0; i < relationships.size(); ++i)
    if (relationships.relationship_types()[i] == Types::TypeFeaturing) return true;
  return false;
}

Relationship& append_implied(Type& type, Type& general, Types kind) {
  Relationship& relationship = kind == Types::TypeFeaturing ? append_type_featuring(type, general)
                                                            : append_heritage(type, general, kind);
  mark_implied(relationship);
  return relationship;
}

Relationship& append_implied_chain(Type& type, std::span<Feature* const> chain, Types kind) {
  auto& chained = type.document_ref().create<Feature>();
  RelatedElementsAdapter<Type::TypeRelationshipsContainer> chainings{chained,
                                                                     chained.type_relationships_container()};
  for (Feature* link : chain)
    chainings.push_back(*link, Types::FeatureChaining).relationship->set_sema_state(SemaState::cached);
  chained.set_sema_state(SemaState::cached);
  auto result = RelatedElementsAdapter<Type::HeritageContainer>{type, type.heritage_container(),
                                                                detail::Ownership::owned}
                    .push_back(chained, kind);
  mark_implied(*result.relationship);
  return *result.relationship;
}

void add_implied_end_specialization(Type& element, const Element* end, Types kind,
                                    stdlib::ImplicitSpecializationKind implicit,
                                    const stdlib::Cached& cache) {
  if (end == nullptr || end->type_id() != kind) return;
  auto supertype = cache.implicit_supertype_for(element.type_id(), implicit);
  if (!supertype || !supertype->is(Types::Feature)) return;
  Feature* const chain[] = {const_cast<Feature*>(&end->cast<Feature>()), &supertype->cast<Feature>()};
  append_implied_chain(element, chain, Types::Specialization);
}

}  // namespace norvex::sysml::sema
