#include "sysml.sema/completion.hpp"

#include <boost/container/small_vector.hpp>
#include <limits>

#include "sysml.interpreter/compiler.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/member_accessor.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/derived_accessors.hpp"
#include "sysml.model/walks/featuring_types.hpp"
#include "sysml.sema/cross_features.hpp"
#include "sysml.sema/implied.hpp"
#include "sysml.sema/model_queries.hpp"
#include "sysml.sema/usage_steps.hpp"

namespace norvex::sysml::sema {

namespace {

Feature* owner_feature(const Element& element) {
  auto owner = element.owner();
  return owner && owner->is(Types::Feature) ? &owner->cast<Feature>() : nullptr;
}

// Whether `member` is held in one of `owner`'s dedicated member slots rather than its member list.
bool held_in_slot(const Element& member, const Namespace& owner) {
  auto relationship = member.owning_relationship();
  return relationship && !owner.children().find_relationship(*relationship).has_value();
}

// A feature owned by feature P takes the featuring types of P's owner G when P sits in a slot of G,
// else those of P.
void nested_feature_featuring(Feature& feature) {
  Feature* parent = owner_feature(feature);
  if (parent == nullptr) return;
  Feature* grandparent = owner_feature(*parent);
  if (grandparent != nullptr && held_in_slot(*parent, *grandparent)) {
    add_featuring_types_from(*grandparent, feature);
    return;
  }
  add_featuring_types_from(*parent, feature);
}

// The first feature the end owns through a feature membership.
Feature* first_owned_feature(const Feature& end) {
  const auto& children = end.children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!is_subtype_of(children.relationship_types()[i], Types::FeatureMembership)) continue;
    Element* member = children.related_elements()[i];
    if (member != nullptr && member->is(Types::Feature)) return &member->cast<Feature>();
  }
  return nullptr;
}

bool has_heritage_of(const Type& type, Types kind) {
  const auto& heritage = type.heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i)
    if (is_subtype_of(heritage.relationship_types()[i], kind)) return true;
  return false;
}

}  // namespace

void add_featuring_types_from(const Feature& source, Feature& feature) {
  boost::container::small_vector<Type*, 4> types;
  auto stream = featuring_types_stream(source, {});
  while (auto next = stream.next())
    if (next->type != nullptr && next->type != &feature && !is_placeholder(*next->type))
      types.push_back(next->type);
  for (Type* type : types) append_implied(feature, *type, Types::TypeFeaturing);
}

void add_expression_featuring_types(Feature& expression) {
  if (has_type_featuring(expression)) return;
  Feature* owner = owner_feature(expression);
  if (owner == nullptr) return;
  auto membership = expression.owning_relationship();
  if (membership && membership->type_id() == Types::FeatureValue && !owner->is(Types::Multiplicity)) {
    add_featuring_types_from(*owner, expression);
    return;
  }
  nested_feature_featuring(expression);
}

void add_multiplicity_featuring_types(Feature& multiplicity) {
  if (has_type_featuring(multiplicity)) return;
  nested_feature_featuring(multiplicity);
}

void add_connector_featuring_type(Feature& connector) {
  if (connector.owning_type() != nullptr || has_type_featuring(connector)) return;
  if (Type* featuring = default_featuring_type(connector);
      featuring != nullptr && !is_placeholder(*featuring))
    append_implied(connector, *featuring, Types::TypeFeaturing);
}

void complete_transition(TransitionUsage& transition) {
  if (transition.transition_link_source_member() == nullptr)
    mark_implied(
        *transition_link_source_member(transition).set_member_element(Types::ReferenceUsage).relationship);
  if (transition.transition_link_member() == nullptr && transition.succession_member() != nullptr)
    mark_implied(*transition_link_member(transition).set_member_element(Types::ReferenceUsage).relationship);
  if (transition.source_member() == nullptr)
    if (auto previous = find_previous_feature(transition))
      mark_implied(*source_member(transition).set_member_element(*previous).relationship);
}

void complete_succession_ends(Usage& succession) {
  auto& usage = succession.cast<ConnectorAsUsage>();
  const auto& ends = usage.ends();
  if (ends.size() != 0 && !is_subtype_of(ends.relationship_types()[0], Types::EndFeatureMembership)) return;
  const std::size_t declared = ends.size();
  if (declared >= 2) return;
  auto accessor = connector_ends(usage);
  if (auto end = accessor.insert_new(0)) mark_implied(*end->relationship);
  if (declared == 0)
    if (auto end = accessor.push_back_new()) mark_implied(*end->relationship);
}

void evaluate_multiplicity_bounds(MultiplicityRange& range, const SemaContext& context) {
  const Relationship* member = range.bounds_expression_member();
  Element* bound = member != nullptr ? member->target_element() : nullptr;
  if (bound == nullptr || !bound->is(Types::Expression) || context.compiler == nullptr) return;
  vm::CompileOptions options;
  options.scope = &range;
  options.stdlib = context.cache;
  auto value = context.compiler->evaluate(*bound, options, vm::DiagnosticSink{});
  if (!value) return;
  constexpr std::int64_t unbounded = MultiplicityRange::infinity;
  if (auto n = value->as_integer()) {
    range.set_cached_bounds(*n, *n == unbounded ? unbounded : *n + 1);
  } else if (value->as_infinity()) {
    range.set_cached_bounds(0, unbounded);
  } else if (auto bounds = value->as_range()) {
    // Kept as written: a negative upper bound below the lower one must stay visible to validation.
    range.set_cached_bounds(bounds->lower(), bounds->upper().value_or(unbounded));
  }
}

void post_transform_feature(Feature& feature, const SemaContext& context) {
  cross_feature_step(feature, context);
  if (feature.type_id() == Types::SuccessionAsUsage)
    succession_control_specializations(feature.cast<Usage>(), context);
}

void complete_flow_end(Feature& end, std::size_t position) {
  Feature* owned = first_owned_feature(end);
  if (owned == nullptr) return;
  owned->set_direction(position == 0 ? FeatureDirectionKind::out : FeatureDirectionKind::in);
  if (has_heritage_of(end, Types::Subsetting)) return;
  boost::container::small_vector<Feature*, 2> owners;
  const auto& heritage = owned->heritage_container();
  for (std::size_t i = 0; i < heritage.size(); ++i) {
    if (!is_subtype_of(heritage.relationship_types()[i], Types::Redefinition)) continue;
    Element* redefined = heritage.related_elements()[i];
    auto* feature = redefined != nullptr ? redefined->try_cast<Feature>() : nullptr;
    Type* owner = feature != nullptr ? feature->owning_type() : nullptr;
    if (owner != nullptr && owner->is(Types::Feature)) owners.push_back(&owner->cast<Feature>());
  }
  for (Feature* owner : owners) append_implied(end, *owner, Types::Subsetting);
}

void complete_flow_ends(Type& flow, const SemaContext& context) {
  std::vector<Feature*> ends;
  if (flow.is(Types::Connector)) {
    for (Element* e : connector_ends(flow.cast<Connector>()).end_features())
      if (e != nullptr) ends.push_back(&e->cast<Feature>());
  } else if (flow.is(Types::ConnectorAsUsage)) {
    for (Element* e : connector_ends(flow.cast<ConnectorAsUsage>()).end_features())
      if (e != nullptr) ends.push_back(&e->cast<Feature>());
  }
  if (auto owner = flow.owner(); owner && owner->is(Types::Feature)) {
    Feature* first = nullptr;
    if (!ends.empty()) {
      first = ends.front();
    } else if (auto found = first_owned_end_feature(flow)) {
      first = &found->element->cast<Feature>();
    }
    Feature* owned = first != nullptr ? first_owned_feature(*first) : nullptr;
    if (owned != nullptr && !has_heritage_of(*owned, Types::Redefinition))
      redefine_implied(*owned, owner->cast<Feature>());
  }
  std::size_t position = 0;
  for (Feature* end : ends) {
    if (!end->is(Types::FlowEnd)) continue;
    complete_flow_end(*end, position);
    add_flow_end_redefinition(*end, position, context);
    ++position;
  }
}

}  // namespace norvex::sysml::sema
