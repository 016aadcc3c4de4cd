#include "sysml.model/types/requirement_accessors.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_member;
using testing::add_new_member;
using testing::new_document;
using testing::own;

using RequirementAccessorsTest = testing::DocumentTest;

TEST_F(RequirementAccessorsTest, ParameterDirections) {
  auto& accept = make<AcceptActionUsage>();
  auto& payload = static_cast<ParameterMembership&>(
      own(accept, doc->create<ReferenceUsage>(), Types::ParameterMembership));
  accept.set_payload_member(&payload);
  auto& other = static_cast<ParameterMembership&>(
      own(accept, doc->create<ReferenceUsage>(), Types::ParameterMembership));
  auto& result = static_cast<ParameterMembership&>(
      own(accept, doc->create<ReferenceUsage>(), Types::ReturnParameterMembership));
  EXPECT_EQ(parameter_direction(payload), FeatureDirectionKind::inout);
  EXPECT_EQ(parameter_direction(other), FeatureDirectionKind::in);
  EXPECT_EQ(parameter_direction(result), FeatureDirectionKind::out);
  auto& function = make<Function>();
  auto& ret = static_cast<ParameterMembership&>(
      own(function, doc->create<Feature>(), Types::ReturnParameterMembership));
  EXPECT_EQ(parameter_direction(ret), FeatureDirectionKind::out);
  EXPECT_EQ(owned_member_parameter(ret), ret.member_element());
}

TEST_F(RequirementAccessorsTest, ConstraintKinds) {
  struct Case {
    Types membership;
    RequirementConstraintKind initial;
    bool settable;
  };
  const Case cases[] = {
      {Types::RequirementConstraintMembership, RequirementConstraintKind::assumption, true},
      {Types::RequirementVerificationMembership, RequirementConstraintKind::requirement, false},
      {Types::FramedConcernMembership, RequirementConstraintKind::requirement, false}};
  for (const Case& c : cases) {
    auto& m = static_cast<RequirementConstraintMembership&>(doc->construct(c.membership));
    EXPECT_EQ(requirement_constraint_kind(m), c.initial) << type_name(c.membership);
    EXPECT_EQ(set_requirement_constraint_kind(m, RequirementConstraintKind::assumption), c.settable);
    EXPECT_EQ(set_requirement_constraint_kind(m, RequirementConstraintKind::requirement), c.settable);
    EXPECT_EQ(requirement_constraint_kind(m),
              c.settable ? RequirementConstraintKind::requirement : c.initial);
  }
}

TEST_F(RequirementAccessorsTest, ReferencedAndVerifiedRequirements) {
  auto& requirement = make<RequirementDefinition>();
  auto& target = make<RequirementUsage>();
  auto& plain = make<ConstraintUsage>();

  struct Case {
    Types owned;
    Feature* referenced;
    bool referenced_is_owned;  // the referenced constraint is the owned one
    bool referenced_null;
    bool verified;  // verified requirement is the referenced constraint
  };
  const Case cases[] = {
      {Types::RequirementUsage, nullptr, true, false, true},
      {Types::AssertConstraintUsage, nullptr, true, false, false},
      {Types::RequirementUsage, &target, false, false, true},
      {Types::RequirementUsage, &plain, false, false, false},
  };
  for (const Case& c : cases) {
    auto& owned = static_cast<Feature&>(doc->construct(c.owned));
    if (c.referenced != nullptr) relate(owned, *c.referenced, Types::ReferenceSubsetting);
    auto& m = static_cast<RequirementVerificationMembership&>(
        own(requirement, owned, Types::RequirementVerificationMembership));
    Element* expected = c.referenced_is_owned ? &owned : c.referenced;
    EXPECT_EQ(referenced_constraint(m), expected) << type_name(c.owned);
    EXPECT_EQ(verified_requirement(m), c.verified ? expected : nullptr) << type_name(c.owned);
    EXPECT_EQ(owned_requirement(m), owned.try_cast<RequirementUsage>());
  }
  auto& feature_member = static_cast<RequirementConstraintMembership&>(
      own(requirement, doc->create<Feature>(), Types::RequirementConstraintMembership));
  EXPECT_EQ(referenced_constraint(feature_member), nullptr);
  EXPECT_EQ(owned_constraint(feature_member), nullptr);
}

TEST_F(RequirementAccessorsTest, RequirementDefinitionsAmongSupertypes) {
  auto& constraint_def = make<ConstraintDefinition>();
  auto& concern_def = make<ConcernDefinition>();
  auto& by_constraint = make<RequirementUsage>();
  relate(by_constraint, constraint_def, Types::FeatureTyping);
  EXPECT_EQ(requirement_definition(by_constraint), nullptr);
  auto& by_concern = make<RequirementUsage>();
  relate(by_concern, constraint_def, Types::FeatureTyping);
  relate(by_concern, concern_def, Types::FeatureTyping);
  EXPECT_EQ(requirement_definition(by_concern), &concern_def);

  auto& rendering_def = make<RenderingDefinition>();
  auto& rendering = make<RenderingUsage>();
  EXPECT_EQ(rendering_definition(rendering), nullptr);
  relate(rendering, rendering_def, Types::FeatureTyping);
  EXPECT_EQ(rendering_definition(rendering), &rendering_def);
}

TEST_F(RequirementAccessorsTest, Individual) {
  auto& definition = make<OccurrenceDefinition>();
  const auto before = definition.flag_bytes();
  EXPECT_FALSE(is_individual(definition));
  set_is_individual(definition, true);
  EXPECT_TRUE(is_individual(definition));
  set_is_individual(definition, false);
  EXPECT_EQ(definition.flag_bytes(), before);
}

TEST_F(RequirementAccessorsTest, SatisfactionSubjectAndRequirement) {
  auto& satisfied = make<RequirementUsage>();
  auto& usage = make<SatisfyRequirementUsage>();
  EXPECT_EQ(satisfied_requirement(usage), nullptr);
  EXPECT_EQ(satisfaction_subject(usage), nullptr);
  EXPECT_EQ(satisfaction_subject_target(usage), nullptr);
  relate(usage, satisfied, Types::ReferenceSubsetting);
  EXPECT_EQ(satisfied_requirement(usage), &satisfied);

  auto& subject = doc->create<ReferenceUsage>();
  usage.set_satisfaction_subject_member(&own(usage, subject, Types::SubjectMembership));
  EXPECT_EQ(satisfaction_subject(usage), &subject);
  EXPECT_EQ(satisfaction_subject_target(usage), nullptr);

  auto& reference = doc->create<FeatureReferenceExpression>();
  subject.set_feature_value_member(&own(subject, reference, Types::FeatureValue));
  auto& part = make<PartUsage>();
  auto& ignored = doc->create<PartUsage>();
  add_member(reference, ignored, Types::ParameterMembership);
  EXPECT_EQ(satisfaction_subject_target(usage), nullptr);
  add_member(reference, part, Types::Membership);
  EXPECT_EQ(satisfaction_subject_target(usage), &part);

  // A subject slot holding something else reads as no subject instead of ending the process.
  usage.set_satisfaction_subject_member(&own(usage, doc->create<PartUsage>(), Types::SubjectMembership));
  EXPECT_EQ(satisfaction_subject(usage), nullptr);
  EXPECT_EQ(satisfaction_subject_target(usage), nullptr);
}

}  // namespace
}  // namespace norvex::sysml

namespace norvex::sysml {
namespace {

using testing::relate;

class SatisfactionSubjectTest : public RequirementAccessorsTest {};

TEST_F(SatisfactionSubjectTest, TargetsAndChainsReplaceTheSubjectValue) {
  auto& usage = make<SatisfyRequirementUsage>();
  auto& part = make<PartUsage>();
  EXPECT_THROW(set_satisfaction_subject_target(usage, part), std::invalid_argument);

  auto& subject = doc->create<ReferenceUsage>();
  usage.set_satisfaction_subject_member(&own(usage, subject, Types::SubjectMembership));
  auto& first = set_satisfaction_subject_target(usage, part);
  EXPECT_EQ(satisfaction_subject_target(usage), &part);

  auto& a = make<Feature>();
  auto& b = make<Feature>();
  std::vector<Feature*> chain{&a, &b};
  Feature& chained = set_satisfaction_subject_chain(usage, chain);
  EXPECT_EQ(first.children().size(), 1u);
  EXPECT_EQ(satisfaction_subject_target(usage), &chained);
  auto rows = chained.type_relationships_container().related_elements();
  EXPECT_EQ(std::vector<Element*>(rows.begin(), rows.end()), (std::vector<Element*>{&a, &b}));
  EXPECT_TRUE(part.is_alive());

  // A value of another kind is replaced by a feature reference expression.
  auto& other = make<SatisfyRequirementUsage>();
  auto& other_subject = doc->create<ReferenceUsage>();
  other.set_satisfaction_subject_member(&own(other, other_subject, Types::SubjectMembership));
  auto& literal = doc->create<LiteralInteger>();
  other_subject.set_feature_value_member(&own(other_subject, literal, Types::FeatureValue));
  set_satisfaction_subject_target(other, part);
  EXPECT_FALSE(literal.is_alive());
  EXPECT_EQ(satisfaction_subject_target(other), &part);
}

}  // namespace
}  // namespace norvex::sysml

#include "sysml.model/types/connector_ends.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

class SatisfyingFeatureTest : public RequirementAccessorsTest {
 protected:
  SatisfyRequirementUsage& usage = make<SatisfyRequirementUsage>();
  ReferenceUsage& subject = doc->create<ReferenceUsage>();

  // A binding connector owned by the usage whose ends reference the given features in order.
  void bind(std::initializer_list<Feature*> referenced) {
    auto& connector = add_new_member<BindingConnector>(usage);
    for (Feature* f : referenced) {
      Feature& end = *connector_ends(connector).push_back_new()->feature;
      relate(end, *f, Types::ReferenceSubsetting);
    }
  }
};

TEST_F(SatisfyingFeatureTest, BindingConnectorsAgainstTheSubjectParameter) {
  // Without a subject parameter no connector is read.
  auto& a = make<PartUsage>();
  bind({&subject, &a});
  EXPECT_EQ(satisfying_feature(usage), nullptr);
}

TEST_F(SatisfyingFeatureTest, TheFirstConnectorThatBindsTheSubjectDecides) {
  auto& a = make<PartUsage>();
  auto& b = make<PartUsage>();
  auto& c = make<PartUsage>();
  Feature* s = &subject;
  struct Case {
    std::vector<std::vector<Feature*>> connectors;
    Feature* expected;
  };
  const Case cases[] = {
      {{}, nullptr},
      {{{s, &a}}, &a},
      {{{&a, s}}, &a},
      {{{&a, &b, s}}, &b},
      {{{&a, s, &b}}, &a},
      {{{s, s}, {s, &a}}, nullptr},  // the subject bound to itself only
      {{{&a, &b}, {s, &c}}, &c},     // a connector without the subject is passed over
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto& u = make<SatisfyRequirementUsage>();
    auto& parameter = doc->create<ReferenceUsage>();
    add_member(u, parameter, Types::SubjectMembership);
    for (const auto& ends : cases[i].connectors) {
      auto& connector = add_new_member<BindingConnector>(u);
      for (Feature* f : ends) {
        Feature& end = *connector_ends(connector).push_back_new()->feature;
        relate(end, f == s ? static_cast<Feature&>(parameter) : *f, Types::ReferenceSubsetting);
      }
    }
    Feature* expected = cases[i].expected;
    EXPECT_EQ(satisfying_feature(u), expected) << "case " << i;
  }
}

TEST_F(SatisfyingFeatureTest, TheSubjectValueComesFirstAndABrokenSlotFallsThrough) {
  auto& a = make<PartUsage>();
  auto& part = make<PartUsage>();
  usage.set_satisfaction_subject_member(&own(usage, subject, Types::SubjectMembership));
  auto& parameter = doc->create<ReferenceUsage>();
  add_member(usage, parameter, Types::SubjectMembership);
  bind({&subject, &a});
  bind({&parameter, &part});
  // A subject without value: the connectors decide, against the subject membership of the children.
  EXPECT_EQ(satisfying_feature(usage), &part);
  set_satisfaction_subject_target(usage, a);
  EXPECT_EQ(satisfying_feature(usage), &a);
  // A feature reference expression without a referent gives nothing, even with a binding.
  RelatedElementsAdapter<Namespace::ChildrenContainer>{
      static_cast<Namespace&>(*subject.feature_value_expression()),
      static_cast<Namespace&>(*subject.feature_value_expression()).children()}
      .clear();
  EXPECT_EQ(satisfying_feature(usage), nullptr);

  // A slot holding something else than a reference usage (a broken model) reads as no subject value.
  auto& broken = make<SatisfyRequirementUsage>();
  broken.set_satisfaction_subject_member(&own(broken, doc->create<PartUsage>(), Types::SubjectMembership));
  EXPECT_EQ(satisfying_feature(broken), nullptr);
}

TEST_F(SatisfyingFeatureTest, ClearingTheSubjectReleasesItsMembershipAndMember) {
  clear_satisfaction_subject(usage);  // nothing to clear
  auto& membership = own(usage, subject, Types::SubjectMembership);
  usage.set_satisfaction_subject_member(&membership);
  clear_satisfaction_subject(usage);
  EXPECT_EQ(usage.satisfaction_subject_member(), nullptr);
  EXPECT_FALSE(membership.is_alive());
  EXPECT_FALSE(subject.is_alive());
}

TEST_F(RequirementAccessorsTest, OwnedMemberIdentityAndNames) {
  auto& ns = make<Package>();
  auto& empty = doc->create<OwningMembership>();
  Element::take_ownership(ns, empty);
  EXPECT_TRUE(owned_member_element_id(empty).is_nil());
  EXPECT_FALSE(owned_member_name(empty));
  EXPECT_FALSE(owned_member_short_name(empty));

  auto& part = doc->create<PartUsage>();
  part.set_declared_name(StringID("wheel"));
  part.set_declared_short_name(StringID("w"));
  auto& owning = static_cast<OwningMembership&>(add_member(ns, part));
  EXPECT_EQ(owned_member_name(owning), StringID("wheel"));
  EXPECT_EQ(owned_member_short_name(owning), StringID("w"));
  EXPECT_EQ(owned_member_element_id(owning), part.element_id());
  EXPECT_FALSE(owned_member_element_id(owning).is_nil());
}

}  // namespace
}  // namespace norvex::sysml
