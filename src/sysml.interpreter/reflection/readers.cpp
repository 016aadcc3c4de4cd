#include "sysml.interpreter/reflection/readers.hpp"

#include <initializer_list>

#include "sysml.model/element_children.hpp"

namespace norvex::sysml::vm::readers {
namespace {

const char* function_kinds() noexcept {
  static const SubtreeMask kinds{Types::Function, Types::ConstraintDefinition, Types::CalculationDefinition};
  return kinds.mask;
}

bool is_connector_like(const Element& element) noexcept {
  return element.is(Types::Connector) || element.is(Types::ConnectorAsUsage);
}
bool is_association_like(const Element& element) noexcept {
  return element.is(Types::Association) || element.is(Types::ConnectionDefinition) ||
         element.is(Types::FlowDefinition);
}

void push(std::vector<const Element*>& out, const Element* element) {
  if (element != nullptr) out.push_back(element);
}

}  // namespace

const char* step_kinds() noexcept {
  static const SubtreeMask kinds{Types::Step, Types::ActionUsage, Types::FlowUsage};
  return kinds.mask;
}
const char* expression_kinds() noexcept {
  static const SubtreeMask kinds{Types::Expression, Types::CalculationUsage, Types::ConstraintUsage};
  return kinds.mask;
}
const char* action_kinds() noexcept {
  static const SubtreeMask kinds{Types::ActionUsage, Types::FlowUsage};
  return kinds.mask;
}

const ActionUsage* action_target(const Relationship* member) noexcept {
  return owned_target_as<ActionUsage>(member);
}

const Expression* parameter_value(const Relationship* member) noexcept {
  const auto* parameter = owned_target_as<ReferenceUsage>(member);
  const Element* value = parameter != nullptr ? parameter->feature_value_expression() : nullptr;
  return value != nullptr ? value->try_cast<Expression>() : nullptr;
}

const Expression* seq_argument_of(const ForLoopActionUsage& loop) noexcept {
  return parameter_value(loop.seq_member());
}

const Type* function_of(const Type& expression) {
  if (const auto* e = expression.try_cast<Expression>()) return expression_function(*e);
  auto walk = heritage_stream_with(expression, HeritageOptions{});
  while (auto found = walk.next_type())
    if (mask_admits(function_kinds(), found->kind)) return found->type;
  return nullptr;
}

const Feature* payload_feature_of(const Feature& flow) noexcept {
  const Relationship* member = nullptr;
  if (const auto* f = flow.try_cast<Flow>())
    member = f->payload_feature_member();
  else if (const auto* u = flow.try_cast<FlowUsage>())
    member = u->payload_feature_member();
  return owned_target_as<PayloadFeature>(member);
}

std::vector<const Element*> arguments_of(const InstantiationExpression& expression) {
  std::vector<const Element*> out;
  // A constructor whose result parameter is no type has no arguments to read.
  pairs<FeatureMembership, Feature, filters::WithDirection>(instantiation_arguments(expression),
                                                            filters::WithDirection{FeatureDirectionKind::in})
      .visit([&](const auto& row) {
        const Element* value = row.element->feature_value_expression();
        if (value != nullptr && value->template try_cast<Expression>() != nullptr) out.push_back(value);
      });
  return out;
}

std::vector<const Element*> bounds_of(const MultiplicityRange& range) noexcept {
  auto [lower, upper] = multiplicity_bounds(range);
  std::vector<const Element*> out;
  push(out, lower);
  push(out, upper);
  return out;
}

const Usage* subject_parameter_of(const Type& type) {
  const auto* ns = type.try_cast<Namespace>();
  return ns != nullptr ? subject_parameter(*ns) : nullptr;
}

std::vector<const Element*> constraints_of(const Type& requirement, RequirementConstraintKind kind) {
  std::vector<const Element*> out;
  pairs<RequirementConstraintMembership, ConstraintUsage>(member_ranges::required_constraint(requirement))
      .visit([&](const auto& row) {
        if (requirement_constraint_kind(*row.relationship) == kind) out.push_back(row.element);
      });
  return out;
}

std::vector<std::string_view> documentation_texts(const Element& element) {
  std::vector<std::string_view> out;
  pairs<Relationship, Documentation>(element.documentation()).visit([&](const auto& row) {
    out.push_back(row.element->body());
  });
  return out;
}

std::vector<const Element*> owned_elements_of(const Element& element) {
  std::vector<const Element*> out;
  pairs<Relationship, Element>(element.owned_relationships()).visit([&](const auto& row) {
    for (const Element* child : owned_related_elements(*row.relationship)) out.push_back(child);
  });
  return out;
}

const Element* owning_related_element_of(const Element& element) noexcept {
  if (is_association_like(element) || is_connector_like(element)) return nullptr;
  const auto* relationship = element.try_cast<Relationship>();
  return relationship != nullptr ? relationship->owning_related_element() : nullptr;
}

MemberRangeRef owned_features_of(const Element& element) noexcept {
  return {&element, member_selector(MemberGroup::owned_c), true};
}

std::vector<const Element*> viewpoint_stakeholders_of(const Element& viewpoint) {
  std::vector<const Element*> out;
  pairs<FramedConcernMembership, ConcernUsage>(member_ranges::framed_concern(viewpoint))
      .visit([&](const auto& concern) {
        pairs<StakeholderMembership, PartUsage>(member_ranges::stakeholder_parameter(*concern.element))
            .visit([&](const auto& stakeholder) { out.push_back(stakeholder.element); });
      });
  return out;
}

std::vector<const Element*> one(const Element* element) {
  std::vector<const Element*> out;
  push(out, element);
  return out;
}

std::vector<const Element*> relationship_sources(const Element& element) {
  if (is_connector_like(element)) return one(connector_source_feature(element));
  if (is_association_like(element)) return one(association_source(element));
  const auto* relationship = element.try_cast<Relationship>();
  if (relationship == nullptr) return {};
  if (const auto* dependency = relationship->try_cast<Dependency>()) {
    auto ends = dependency->clients().elements();
    return {ends.begin(), ends.end()};
  }
  return one(relationship->source_element());
}

std::vector<const Element*> relationship_targets(const Element& element) {
  if (is_connector_like(element)) return referenced_ends(member_ranges::target(element));
  if (is_association_like(element)) return end_features(member_ranges::target(element));
  const auto* relationship = element.try_cast<Relationship>();
  if (relationship == nullptr) return {};
  if (const auto* dependency = relationship->try_cast<Dependency>()) {
    auto ends = dependency->suppliers().elements();
    return {ends.begin(), ends.end()};
  }
  return one(relationship->target_element());
}

std::vector<const Element*> related_elements(const Element& element) {
  if (is_connector_like(element)) return referenced_ends(member_ranges::related_element(element));
  if (is_association_like(element)) return end_features(member_ranges::related_element(element));
  auto out = relationship_sources(element);
  auto targets = relationship_targets(element);
  out.insert(out.end(), targets.begin(), targets.end());
  return out;
}

std::vector<const Element*> owned_related_elements(const Element& element) {
  if (is_connector_like(element)) return {};
  if (is_association_like(element)) return end_features(member_ranges::owned_related_element(element));
  std::vector<const Element*> out;
  for_each_child(element, [&](Types type, const Element* child) {
    if (type != Types::Annotation) out.push_back(child);
    return VisitAction::Continue;
  });
  return out;
}

std::vector<const Element*> end_features(MemberRangeRef range) {
  std::vector<const Element*> out;
  pairs<FeatureMembership, Feature, filters::IsEnd>(range).visit(
      [&](const auto& row) { out.push_back(row.element); });
  return out;
}

std::vector<const Element*> referenced_ends(MemberRangeRef range) {
  std::vector<const Element*> out;
  using Referenced = PredicateJoin<filters::IsEnd, filters::ReferencedFeature>;
  pairs<FeatureMembership, Feature, Referenced>(range).visit(
      [&](const auto& row) { out.push_back(row.element->referenced_feature()); });
  return out;
}

std::vector<const Element*> end_types(MemberRangeRef range) {
  std::vector<const Element*> out;
  pairs<FeatureMembership, Feature, filters::IsEnd>(range).visit([&](const auto& row) {
    auto walk = heritage_stream_with(*row.element, HeritageOptions{});
    while (auto found = walk.next_type()) out.push_back(found->type);
  });
  return out;
}

}  // namespace norvex::sysml::vm::readers
