#include "sysml.model/types/derived_accessors.hpp"

#include <gtest/gtest.h>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/requirement_accessors.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_member;
using testing::add_new_member;
using testing::new_document;

class DerivedAccessorsTest : public testing::DocumentTest {
 protected:
  using DocumentTest::make;
  Feature& make(Types kind) {
    auto& feature = static_cast<Feature&>(doc->construct(kind));
    add_member(*doc->root(), feature);
    return feature;
  }
};

TEST_F(DerivedAccessorsTest, ReferenceTargetsOfAKind) {
  struct Case {
    Types usage;
    Types referenced;  // Types::Element: no reference subsetting
    bool self_or_found;
  };
  const Case cases[] = {
      {Types::AssertConstraintUsage, Types::Element, true},
      {Types::AssertConstraintUsage, Types::RequirementUsage, true},
      {Types::AssertConstraintUsage, Types::PartUsage, false},
      {Types::EventOccurrenceUsage, Types::FlowUsage, true},
      {Types::EventOccurrenceUsage, Types::AttributeUsage, false},
      {Types::PerformActionUsage, Types::StateUsage, true},
      {Types::PerformActionUsage, Types::PartUsage, false},
  };
  for (const Case& c : cases) {
    Feature& usage = make(c.usage);
    Feature* expected = &usage;
    if (c.referenced != Types::Element) {
      Feature& referenced = make(c.referenced);
      relate(usage, referenced, Types::ReferenceSubsetting);
      expected = &referenced;
    }
    Feature* found = nullptr;
    switch (c.usage) {
      case Types::EventOccurrenceUsage:
        found = event_occurrence(usage.cast<EventOccurrenceUsage>());
        break;
      case Types::PerformActionUsage:
        found = performed_action(usage.cast<PerformActionUsage>());
        break;
      default:
        found = asserted_constraint(usage);
        break;
    }
    EXPECT_EQ(found, c.self_or_found ? expected : nullptr)
        << type_name(c.usage) << " " << type_name(c.referenced);
  }
}

TEST_F(DerivedAccessorsTest, ReferencedRenderingNeedsARenderingMember) {
  auto& view = make<ViewUsage>();
  auto& rendering = doc->create<RenderingUsage>();
  auto& membership =
      static_cast<ViewRenderingMembership&>(add_member(view, rendering, Types::ViewRenderingMembership));
  EXPECT_EQ(referenced_rendering(membership), &rendering);
  auto& target = make<RenderingUsage>();
  relate(rendering, target, Types::ReferenceSubsetting);
  EXPECT_EQ(referenced_rendering(membership), &target);
  // Only a model read from outside can put another kind there.
  auto& other = doc->create<ViewRenderingMembership>();
  Element::take_ownership(view, other);
  other.set_related_element(doc->create<PartUsage>(), RelatedElementOptions::owning());
  EXPECT_EQ(referenced_rendering(other), nullptr);
}

TEST_F(DerivedAccessorsTest, IndividualDefinitionSkipsOrdinaryOnes) {
  auto& ordinary = make<PartDefinition>();
  auto& individual = make<PartDefinition>();
  set_is_individual(individual, true);
  auto& usage = make<PartUsage>();
  relate(usage, ordinary, Types::FeatureTyping);
  EXPECT_EQ(individual_definition(usage), nullptr);
  relate(usage, individual, Types::FeatureTyping);
  EXPECT_EQ(individual_definition(usage), &individual);

  auto& predicate = make<Predicate>();
  auto& boolean = make<BooleanExpression>();
  EXPECT_EQ(boolean_predicate(boolean), nullptr);
  relate(boolean, predicate, Types::FeatureTyping);
  EXPECT_EQ(boolean_predicate(boolean), &predicate);
}

TEST_F(DerivedAccessorsTest, ResultsPreferTheOwnReturnParameter) {
  auto& function = make<Function>();
  auto& inherited = add_new_member<Feature>(function, Types::ReturnParameterMembership);
  auto& calculation = make<CalculationDefinition>();
  relate(calculation, function, Types::Subclassification);
  EXPECT_EQ(type_result(calculation), &inherited);
  EXPECT_EQ(owned_result_parameter(calculation), nullptr);
  auto& own = add_new_member<Feature>(calculation, Types::ReturnParameterMembership);
  EXPECT_EQ(type_result(calculation), &own);

  auto& expression = make<Expression>();
  EXPECT_EQ(expression_result(expression), nullptr);
  relate(expression, function, Types::FeatureTyping);
  EXPECT_EQ(expression_result(expression), &inherited);
  auto& mine = add_new_member<Feature>(expression, Types::ReturnParameterMembership);
  EXPECT_EQ(expression_result(expression), &mine);
}

TEST_F(DerivedAccessorsTest, StateActionsByKind) {
  auto& state = make<StateDefinition>();
  auto& entry = doc->create<ActionUsage>();
  auto& exit = doc->create<ActionUsage>();
  auto& entry_membership =
      static_cast<StateSubactionMembership&>(add_member(state, entry, Types::StateSubactionMembership));
  auto& exit_membership =
      static_cast<StateSubactionMembership&>(add_member(state, exit, Types::StateSubactionMembership));
  set_state_subaction_kind(entry_membership, StateSubactionKind::entry);
  set_state_subaction_kind(exit_membership, StateSubactionKind::exit);
  EXPECT_EQ(state_action(state, 0), &entry);
  EXPECT_EQ(state_action(state, 1), nullptr);
  EXPECT_EQ(state_action(state, 2), &exit);
}

TEST_F(DerivedAccessorsTest, ObjectivesAndPayloads) {
  auto& use_case = make<CaseDefinition>();
  EXPECT_EQ(objective_requirement(use_case), nullptr);
  add_member(use_case, doc->create<PartUsage>(), Types::FeatureMembership);
  auto& objective = doc->create<RequirementUsage>();
  add_member(use_case, objective, Types::ObjectiveMembership);
  EXPECT_EQ(objective_requirement(use_case), &objective);

  auto& flow = make<FlowUsage>();
  EXPECT_EQ(payload_feature(flow), nullptr);
  auto& payload = doc->create<PayloadFeature>();
  auto& membership = doc->create<FeatureMembership>();
  Element::take_ownership(flow, membership);
  membership.set_related_element(payload, RelatedElementOptions::owning());
  flow.set_payload_feature_member(&membership);
  EXPECT_EQ(payload_feature(flow), &payload);
}

TEST_F(DerivedAccessorsTest, FunctionsOfExpressions) {
  auto& function = make<Function>();
  auto& expression = make<Expression>();
  EXPECT_EQ(expression_function(expression), nullptr);
  relate(expression, function, Types::FeatureTyping);
  EXPECT_EQ(expression_function(expression), &function);

  auto& invocation = make<InvocationExpression>();
  auto& calculation = make<CalculationDefinition>();
  add_member(invocation, calculation, Types::Membership);
  EXPECT_EQ(expression_function(invocation), &calculation);

  auto& by_feature = make<InvocationExpression>();
  auto& calc_usage = make<CalculationUsage>();
  relate(calc_usage, function, Types::FeatureTyping);
  add_member(by_feature, calc_usage, Types::Membership);
  EXPECT_EQ(expression_function(by_feature), &function);

  auto& by_part = make<InvocationExpression>();
  add_member(by_part, make<PartDefinition>(), Types::Membership);
  EXPECT_EQ(expression_function(by_part), nullptr);
}

TEST_F(DerivedAccessorsTest, TransitionStepsOfSuccessions) {
  auto& library = add_new_member<Package>(*doc->root());
  library.set_declared_name(StringID("TransitionPerformances"));
  auto& performance = add_new_member<Behavior>(library);
  performance.set_declared_name(StringID("TransitionPerformance"));

  auto& step = make<ActionUsage>();
  add_new_member<Feature>(step, Types::FeatureMembership);
  auto& trigger = add_new_member<AcceptActionUsage>(step, Types::FeatureMembership);
  auto& guard = add_new_member<LiteralBoolean>(step, Types::FeatureMembership);
  auto& effect = add_new_member<ActionUsage>(step, Types::FeatureMembership);
  auto& succession = add_new_member<Succession>(step, Types::FeatureMembership);

  // Not a transition until the step specializes the transition performance.
  EXPECT_EQ(transition_step(succession), nullptr);
  EXPECT_EQ(trigger_step(succession), nullptr);
  relate(step, performance, Types::FeatureTyping);
  EXPECT_EQ(transition_step(succession), &step);
  EXPECT_EQ(trigger_step(succession), &trigger);
  EXPECT_EQ(succession_guard_expression(succession), &guard);
  EXPECT_EQ(effect_step(succession), &effect);

  auto& plain = make<ActionUsage>();
  relate(plain, performance, Types::FeatureTyping);
  add_new_member<Feature>(plain, Types::FeatureMembership);
  add_new_member<AttributeUsage>(plain, Types::FeatureMembership);
  auto& other = add_new_member<Succession>(plain, Types::FeatureMembership);
  EXPECT_EQ(transition_step(other), &plain);
  EXPECT_EQ(trigger_step(other), nullptr);
  EXPECT_EQ(succession_guard_expression(other), nullptr);
}

TEST_F(DerivedAccessorsTest, SourceTypeIsTheFirstTypeOfTheEnds) {
  auto& association = make<Association>();
  EXPECT_EQ(association_source_type(association), nullptr);
  auto& untyped = doc->create<Feature>();
  add_member(association, untyped, Types::EndFeatureMembership);
  EXPECT_EQ(association_source_type(association), nullptr);
  auto& typed = doc->create<Feature>();
  add_member(association, typed, Types::EndFeatureMembership);
  auto& general = make<Classifier>();
  auto& type = make<Classifier>();
  relate(typed, type, Types::FeatureTyping);
  relate(typed, general, Types::FeatureTyping);
  EXPECT_EQ(association_source_type(association), &type);
  EXPECT_EQ(association_source_type(make<Package>()), nullptr);

  // The ends of a specialized association count too, when the association declares none that is typed.
  auto& specific = make<Association>();
  relate(specific, association, Types::Subclassification);
  EXPECT_EQ(association_source_type(specific), &type);
}

TEST_F(DerivedAccessorsTest, ViewRenderingOfAViewDefinition) {
  auto& view = make<ViewDefinition>();
  EXPECT_EQ(view_rendering(view), nullptr);
  add_member(view, doc->create<PartUsage>(), Types::FeatureMembership);
  EXPECT_EQ(view_rendering(view), nullptr);
  auto& rendering = doc->create<RenderingUsage>();
  add_member(view, rendering, Types::ViewRenderingMembership);
  EXPECT_EQ(view_rendering(view), &rendering);
  // Inherited from a general view definition, and through the rendering's reference.
  auto& special = make<ViewDefinition>();
  relate(special, view, Types::Subclassification);
  EXPECT_EQ(view_rendering(special), &rendering);
  auto& referenced = make<RenderingUsage>();
  relate(rendering, referenced, Types::ReferenceSubsetting);
  EXPECT_EQ(view_rendering(special), &referenced);
}

TEST_F(DerivedAccessorsTest, DefaultFeaturingTypeOfConnectors) {
  auto& owner = make<PartDefinition>();
  auto& a = doc->create<PartUsage>();
  auto& b = doc->create<PartUsage>();
  add_member(owner, a, Types::FeatureMembership);
  add_member(owner, b, Types::FeatureMembership);
  for (Types kind : {Types::BindingConnector, Types::ConnectionUsage}) {
    Feature& connector = make(kind);
    for (Feature* f : {&a, &b}) {
      Feature* end = kind == Types::BindingConnector
                         ? connector_ends(connector.cast<Connector>()).push_back_new()->feature
                         : connector_ends(connector.cast<ConnectorAsUsage>()).push_back_new()->feature;
      relate(*end, *f, Types::ReferenceSubsetting);
    }
    EXPECT_EQ(default_featuring_type(connector), &owner) << type_name(kind);
    EXPECT_EQ(default_featuring_type(connector), context_type(connector));
  }
  EXPECT_EQ(default_featuring_type(a), nullptr);
}

}  // namespace
}  // namespace norvex::sysml
