#include "sysml.model/types/usage_accessors.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/tests/recording_visitor.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_member;
using testing::add_new_member;
using testing::new_document;

using UsageAccessorsTest = testing::DocumentTest;

TEST_F(UsageAccessorsTest, ViewDefinitionIsTheFirstTypingOfItsKind) {
  auto& view = make<ViewUsage>();
  auto& part = make<PartDefinition>();
  auto& definition = make<ViewDefinition>();
  relate(view, part, Types::FeatureTyping);
  EXPECT_EQ(view_definition(view), nullptr);
  relate(view, definition, Types::FeatureTyping);
  EXPECT_EQ(view_definition(view), &definition);
}

TEST_F(UsageAccessorsTest, DefinitionsAreFoundThroughSubsettingsButNotThroughTypes) {
  auto& use_case = make<UseCaseDefinition>();
  auto& action = make<ActionDefinition>();
  auto& typed = make<UseCaseUsage>();
  relate(typed, use_case, Types::FeatureTyping);
  auto& redefining = make<CaseUsage>();
  relate(redefining, typed, Types::Redefinition);
  EXPECT_EQ(case_definition(redefining), &use_case);

  auto& by_action = make<CaseUsage>();
  relate(by_action, action, Types::FeatureTyping);
  EXPECT_EQ(case_definition(by_action), nullptr);

  // A definition that specializes a case definition is not itself a type of the usage's kind.
  auto& special = make<ActionDefinition>();
  relate(special, use_case, Types::Subclassification);
  auto& through_definition = make<CaseUsage>();
  relate(through_definition, special, Types::FeatureTyping);
  EXPECT_EQ(case_definition(through_definition), nullptr);
}

TEST_F(UsageAccessorsTest, DefinitionKindsAdmittedPerProperty) {
  struct Case {
    Types usage;
    Types definition;
    bool found;
  };
  const Case cases[] = {
      {Types::ConstraintUsage, Types::Predicate, true},
      {Types::ConstraintUsage, Types::RequirementDefinition, true},
      {Types::RequirementUsage, Types::ConstraintDefinition, true},
      {Types::ConstraintUsage, Types::Function, false},
      {Types::ConcernUsage, Types::ConcernDefinition, true},
      {Types::ConcernUsage, Types::RequirementDefinition, false},
      {Types::AnalysisCaseUsage, Types::AnalysisCaseDefinition, true},
      {Types::AnalysisCaseUsage, Types::CaseDefinition, false},
      {Types::ViewpointUsage, Types::ViewpointDefinition, true},
      {Types::ViewpointUsage, Types::RequirementDefinition, false},
  };
  for (const Case& c : cases) {
    auto& usage = static_cast<Feature&>(doc->construct(c.usage));
    add_member(*doc->root(), usage);
    auto& definition = static_cast<Type&>(doc->construct(c.definition));
    add_member(*doc->root(), definition);
    relate(usage, definition, Types::FeatureTyping);
    Type* found = nullptr;
    switch (c.usage) {
      case Types::ConcernUsage:
        found = concern_definition(usage.cast<ConcernUsage>());
        break;
      case Types::AnalysisCaseUsage:
        found = analysis_case_definition(usage.cast<AnalysisCaseUsage>());
        break;
      case Types::ViewpointUsage:
        found = viewpoint_definition(usage.cast<ViewpointUsage>());
        break;
      default:
        found = constraint_definition(usage.cast<ConstraintUsage>());
        break;
    }
    EXPECT_EQ(found, c.found ? &definition : nullptr) << type_name(c.usage) << " " << type_name(c.definition);
  }
}

TEST_F(UsageAccessorsTest, Variation) {
  auto& part = make<PartDefinition>();
  auto& enumeration = make<EnumerationDefinition>();
  auto& usage = make<PartUsage>();
  EXPECT_TRUE(try_set_is_variation(part, true));
  EXPECT_TRUE(is_variation(part));
  EXPECT_TRUE(try_set_is_variation(usage, true));
  EXPECT_TRUE(is_variation(usage));
  EXPECT_FALSE(try_set_is_variation(enumeration, false));
  EXPECT_TRUE(is_variation(enumeration));
  EXPECT_TRUE(try_set_is_variation(part, false));
  EXPECT_FALSE(is_variation(part));
}

TEST_F(UsageAccessorsTest, PortConjugation) {
  auto& port = make<PortDefinition>();
  ConjugatedPortDefinition* conjugate = port.conjugated_port_definition();
  ASSERT_NE(conjugate, nullptr);
  EXPECT_EQ(original_port_definition(*conjugate), &port);
  ASSERT_NE(owned_port_conjugator(*conjugate), nullptr);
  EXPECT_EQ(owned_port_conjugator(*conjugate)->type_id(), Types::PortConjugation);

  auto& usage = make<PortUsage>();
  auto& typing = static_cast<ConjugatedPortTyping&>(relate(usage, *conjugate, Types::ConjugatedPortTyping));
  EXPECT_EQ(conjugated_port_definition(typing), conjugate);
  EXPECT_EQ(port_definition(typing), &port);

  auto& lone = doc->create<ConjugatedPortDefinition>();
  EXPECT_EQ(original_port_definition(lone), nullptr);
  EXPECT_EQ(owned_port_conjugator(lone), nullptr);
  auto& other = make<PartDefinition>();
  RelatedElementsAdapter<Type::HeritageContainer>{lone, lone.heritage_container()}.push_back(
      other, Types::Conjugation);
  EXPECT_EQ(owned_port_conjugator(lone), nullptr);

  // A model read from outside may pair a conjugated port typing with any type.
  auto& plain = doc->create<ConjugatedPortTyping>();
  Element::take_ownership(usage, plain);
  plain.set_related_element(other, RelatedElementOptions::referencing());
  ASSERT_EQ(plain.target_element(), &other);
  EXPECT_EQ(conjugated_port_definition(plain), nullptr);
  EXPECT_EQ(port_definition(plain), nullptr);
}

TEST_F(UsageAccessorsTest, ActorParameterAndOwningNamespace) {
  auto& requirement = make<RequirementDefinition>();
  auto& actor = add_new_member<PartUsage>(requirement, Types::ActorMembership);
  EXPECT_EQ(owned_actor_parameter(static_cast<ActorMembership&>(*actor.parent_element())), &actor);
  auto& loose = doc->create<ActorMembership>();
  Element::take_ownership(requirement, loose);
  loose.set_related_element(doc->create<ItemUsage>(), RelatedElementOptions::owning());
  ASSERT_NE(loose.member_element(), nullptr);
  EXPECT_EQ(owned_actor_parameter(loose), nullptr);
  EXPECT_EQ(owning_namespace(actor), &requirement);
  EXPECT_EQ(owning_namespace(*doc->root()), nullptr);
  EXPECT_EQ(owning_namespace(doc->create<PartUsage>()), nullptr);
}

class WhileLoopTest : public UsageAccessorsTest {
 protected:
  Relationship& slot_member(WhileLoopActionUsage& loop, Types member, Types membership) {
    auto& relationship = static_cast<Relationship&>(doc->construct(membership));
    Element::take_ownership(loop, relationship);
    relationship.set_related_element(doc->construct(member), RelatedElementOptions::owning());
    return relationship;
  }
};

TEST_F(WhileLoopTest, ArgumentsAreExpressionsOnly) {
  auto& loop = make<WhileLoopActionUsage>();
  EXPECT_EQ(while_argument(loop), nullptr);
  EXPECT_EQ(until_argument(loop), nullptr);
  auto& condition = slot_member(loop, Types::OperatorExpression, Types::ParameterMembership);
  loop.set_while_argument_member(&condition);
  EXPECT_EQ(while_argument(loop), static_cast<Membership&>(condition).member_element());
  auto& action = slot_member(loop, Types::ActionUsage, Types::ParameterMembership);
  loop.set_until_argument_member(&action);
  EXPECT_EQ(until_argument(loop), nullptr);
  loop.set_while_argument_member(&action);
  EXPECT_EQ(while_argument(loop), nullptr);
}

TEST_F(WhileLoopTest, SlotsAreVisitedWhileBodyUntilBeforeOtherMembers) {
  auto& loop = make<WhileLoopActionUsage>();
  auto& other = add_new_member<Feature>(loop, Types::FeatureMembership);
  auto& condition = slot_member(loop, Types::OperatorExpression, Types::ParameterMembership);
  auto& body = slot_member(loop, Types::ActionUsage, Types::FeatureMembership);
  auto& until = slot_member(loop, Types::OperatorExpression, Types::FeatureMembership);
  loop.set_while_argument_member(&condition);
  loop.set_body_action_member(&body);
  loop.set_until_argument_member(&until);

  testing::RecordingVisitor all;
  loop.visit_owned_c(all);
  EXPECT_EQ(all.seen, (std::vector<const Element*>{&condition, &body, &until, other.parent_element()}));
  testing::RecordingVisitor first(1);
  EXPECT_EQ(loop.visit_owned_c(first), VisitAction::Stop);
  EXPECT_EQ(first.seen, std::vector<const Element*>{&condition});

  loop.set_body_action_member(nullptr);
  testing::RecordingVisitor skipping;
  loop.visit_owned_c(skipping);
  EXPECT_EQ(skipping.seen, (std::vector<const Element*>{&condition, &until, other.parent_element()}));
}

}  // namespace
}  // namespace norvex::sysml

namespace norvex::sysml {
namespace {

using testing::relate;

class MemberAccessorsTest : public UsageAccessorsTest {};

TEST_F(MemberAccessorsTest, EnumerationDefinitionIsFoundOnlyAmongTypings) {
  auto& enumeration = make<EnumerationDefinition>();
  EXPECT_TRUE(is_variation(enumeration));
  EXPECT_FALSE(try_set_is_variation(enumeration, false));
  EXPECT_TRUE(is_variation(enumeration));

  auto& attribute = make<AttributeDefinition>();
  relate(attribute, enumeration, Types::Subclassification);
  auto& by_attribute = make<EnumerationUsage>();
  relate(by_attribute, attribute, Types::FeatureTyping);
  EXPECT_EQ(enumeration_definition(by_attribute), nullptr);

  auto& typed = make<EnumerationUsage>();
  relate(typed, enumeration, Types::FeatureTyping);
  auto& redefining = make<EnumerationUsage>();
  relate(redefining, typed, Types::Redefinition);
  EXPECT_EQ(enumeration_definition(redefining), &enumeration);
}

TEST_F(MemberAccessorsTest, ExhibitedState) {
  auto& alone = make<ExhibitStateUsage>();
  EXPECT_EQ(exhibited_state(alone), &alone);

  struct Case {
    Types referenced;
    bool chained;
    bool found;
  };
  const Case cases[] = {{Types::StateUsage, false, true},
                        {Types::ExhibitStateUsage, false, true},
                        {Types::ActionUsage, false, false},
                        {Types::StateUsage, true, true},
                        {Types::ActionUsage, true, false}};
  for (const Case& c : cases) {
    auto& usage = make<ExhibitStateUsage>();
    auto& target = static_cast<Feature&>(doc->construct(c.referenced));
    add_member(*doc->root(), target);
    Feature* referenced = &target;
    if (c.chained) {
      auto& chain = make<Feature>();
      auto& head = make<Feature>();
      RelatedElementsAdapter<Type::TypeRelationshipsContainer> rows{chain,
                                                                    chain.type_relationships_container()};
      rows.push_back(head, Types::FeatureChaining);
      rows.push_back(target, Types::FeatureChaining);
      referenced = &chain;
    }
    relate(usage, *referenced, Types::ReferenceSubsetting);
    EXPECT_EQ(exhibited_state(usage), c.found ? static_cast<Element*>(&target) : nullptr)
        << type_name(c.referenced) << (c.chained ? " chained" : "");
  }
}

TEST_F(MemberAccessorsTest, FilterConditionsOfAFilteredImportArePrivate) {
  struct Case {
    Types holder;
    std::optional<Types> import;
    bool private_condition;
  };
  const Case cases[] = {{Types::Package, Types::NamespaceImport, true},
                        {Types::Package, Types::NamespaceExpose, true},
                        {Types::LibraryPackage, Types::NamespaceImport, false},
                        {Types::Package, std::nullopt, false}};
  for (const Case& c : cases) {
    auto& holder = static_cast<Namespace&>(doc->construct(c.holder));
    if (c.import) {
      auto& import = static_cast<Import&>(doc->construct(*c.import));
      Element::take_ownership(*doc->root(), import);
      Element::take_ownership(import, holder);
    }
    auto& condition = doc->create<OperatorExpression>();
    auto& membership =
        static_cast<ElementFilterMembership&>(add_member(holder, condition, Types::ElementFilterMembership));
    EXPECT_EQ(membership.visibility() == VisibilityKind::Private, c.private_condition) << type_name(c.holder);
    EXPECT_EQ(membership.has_visibility(), c.private_condition);
    EXPECT_EQ(membership.condition(), &condition);
  }
  auto& loose = doc->create<ElementFilterMembership>();
  EXPECT_EQ(loose.condition(), nullptr);
  loose.set_related_element(doc->create<Feature>(), RelatedElementOptions::owning());
  EXPECT_EQ(loose.condition(), nullptr);
}

}  // namespace
}  // namespace norvex::sysml

namespace norvex::sysml {
namespace {

using testing::relate;

class UsageFlagsTest : public UsageAccessorsTest {};

TEST_F(UsageFlagsTest, OwnersAndFlags) {
  auto& definition = make<PartDefinition>();
  auto& in_definition = add_new_member<PartUsage>(definition, Types::FeatureMembership);
  EXPECT_EQ(owning_definition(in_definition), &definition);
  EXPECT_EQ(owning_usage(in_definition), nullptr);
  auto& in_usage = add_new_member<AttributeUsage>(in_definition, Types::FeatureMembership);
  EXPECT_EQ(owning_usage(in_usage), &in_definition);
  EXPECT_EQ(owning_definition(in_usage), nullptr);
  auto& top = make<PartUsage>();
  EXPECT_EQ(owning_definition(top), nullptr);
  EXPECT_EQ(owning_usage(top), nullptr);

  auto& variant = add_new_member<PartUsage>(definition, Types::VariantMembership);
  EXPECT_TRUE(is_variant(variant));
  EXPECT_FALSE(is_variant(in_definition));

  EXPECT_FALSE(may_time_vary(top));
  set_may_time_vary(top, true);
  EXPECT_TRUE(may_time_vary(top));
  EXPECT_FALSE(top.try_set_is_variable(false));
  EXPECT_TRUE(may_time_vary(top));

  set_is_reference(top, true);
  EXPECT_TRUE(is_reference(top));
  EXPECT_TRUE(is_reference_explicitly(top));
  set_is_reference(top, false);
  EXPECT_FALSE(is_reference_explicitly(top));
}

TEST_F(UsageAccessorsTest, ParameterMemberValuesOfMemberRows) {
  auto& parameter = doc->create<ReferenceUsage>();
  auto& value = doc->create<LiteralInteger>();
  auto& membership = doc->create<FeatureValue>();
  Element::take_ownership(parameter, membership);
  membership.set_related_element(value, RelatedElementOptions::owning());
  parameter.set_feature_value_member(&membership);
  auto& plain = doc->create<ReferenceUsage>();
  EXPECT_EQ(parameter_member_value(Types::ParameterMembership, &parameter), &value);
  EXPECT_EQ(parameter_member_value(Types::ReturnParameterMembership, &parameter), &value);
  EXPECT_EQ(parameter_member_value(Types::FeatureMembership, &parameter), nullptr);
  EXPECT_EQ(parameter_member_value(Types::ParameterMembership, &plain), nullptr);
  EXPECT_EQ(parameter_member_value(Types::ParameterMembership, &doc->create<Comment>()), nullptr);
  EXPECT_EQ(parameter_member_value(Types::ParameterMembership, nullptr), nullptr);
}

}  // namespace
}  // namespace norvex::sysml
