#include "sysml.model/searches.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/tests/path_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_member;
using testing::add_new_member;
using testing::named;
using testing::new_document;

class SearchTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document("memory://search.sysml");

  std::vector<const Type*> types_of(const Type& feature) {
    std::vector<const Type*> out;
    for_each_feature_type(feature, [&](const TypedRefOfType& t) { out.push_back(t.type); });
    return out;
  }
};

TEST_F(SearchTest, FirstRowsOfGivenKinds) {
  auto& c = doc->create<CaseDefinition>();
  add_member(c, doc->create<RequirementUsage>(), Types::FeatureMembership);
  auto& requirement = doc->create<RequirementUsage>();
  auto& objective = add_member(c, requirement, Types::ObjectiveMembership);
  auto found = first_objective_requirement(c);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->relationship, &objective);
  EXPECT_EQ(found->element, &requirement);
  EXPECT_EQ(found->element_type, Types::RequirementUsage);
  EXPECT_FALSE(first_subject_membership(c));
  EXPECT_FALSE(first_result_parameter(c));

  auto& result = doc->create<Feature>();
  add_member(c, result, Types::ReturnParameterMembership);
  EXPECT_EQ(first_result_parameter(c), 2u);
}

TEST_F(SearchTest, OwnedMultiplicityNeedsAnOwningMembership) {
  auto& t = doc->create<Type>();
  auto& aliased = doc->create<MultiplicityRange>();
  add_member(doc->create<Package>(), aliased);
  add_member(t, aliased, Types::Membership);
  EXPECT_FALSE(first_owned_multiplicity(t));
  auto& owned = doc->create<MultiplicityRange>();
  add_member(t, owned);
  auto found = first_owned_multiplicity(t);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->element, &owned);
}

TEST_F(SearchTest, SubjectParameters) {
  auto& requirement = doc->create<RequirementDefinition>();
  EXPECT_EQ(subject_parameter(requirement), nullptr);
  auto& subject = doc->create<ReferenceUsage>();
  add_member(requirement, subject, Types::SubjectMembership);
  EXPECT_EQ(subject_parameter(requirement), &subject);

  // A satisfy-requirement usage whose subject slot leads to something else than a reference usage has
  // none, even with a subject membership.
  auto& satisfy = doc->create<SatisfyRequirementUsage>();
  add_member(satisfy, doc->create<ReferenceUsage>(), Types::SubjectMembership);
  auto& slot = doc->create<Membership>();
  slot.set_related_element(doc->create<PartUsage>(), RelatedElementOptions::referencing());
  satisfy.set_satisfaction_subject_member(&slot);
  EXPECT_EQ(subject_parameter(satisfy), nullptr);
  auto& referenced = doc->create<ReferenceUsage>();
  slot.set_related_element(referenced, RelatedElementOptions::referencing());
  EXPECT_EQ(subject_parameter(satisfy), &referenced);
}

// Without a subject of its own, a case or requirement has the subject of the first case or requirement
// among its supertypes that has one; other supertypes are passed over.
TEST_F(SearchTest, SubjectParametersAreInheritedFromCasesAndRequirements) {
  auto& definition = add_new_member<RequirementDefinition>(*doc->root());
  auto& subject = add_new_member<ReferenceUsage>(definition, Types::SubjectMembership);
  auto& usage = add_new_member<RequirementUsage>(*doc->root(), Types::FeatureMembership);
  testing::relate(usage, definition, Types::FeatureTyping);
  EXPECT_EQ(subject_parameter(usage), &subject);

  auto& narrower = add_new_member<RequirementUsage>(*doc->root(), Types::FeatureMembership);
  testing::relate(narrower, usage, Types::Subsetting);
  EXPECT_EQ(subject_parameter(narrower), &subject);
  auto& own = add_new_member<ReferenceUsage>(narrower, Types::SubjectMembership);
  EXPECT_EQ(subject_parameter(narrower), &own);

  // A part definition with a subject membership is no requirement: its subject is not inherited.
  auto& part_definition = add_new_member<PartDefinition>(*doc->root());
  add_new_member<ReferenceUsage>(part_definition, Types::SubjectMembership);
  auto& typed = add_new_member<RequirementUsage>(*doc->root(), Types::FeatureMembership);
  testing::relate(typed, part_definition, Types::FeatureTyping);
  EXPECT_EQ(subject_parameter(typed), nullptr);
}

TEST_F(SearchTest, FeatureTypesFollowSubsettingsButNotSupertypes) {
  auto &f = named<Feature>(*doc, "f"), &g = named<Feature>(*doc, "g");
  auto &t1 = named<Classifier>(*doc, "T1"), &t2 = named<Classifier>(*doc, "T2"),
       &base = named<Classifier>(*doc, "B");
  relate(f, t1, Types::FeatureTyping);
  relate(f, g, Types::Subsetting);
  relate(g, t2, Types::FeatureTyping);
  relate(t1, base, Types::Subclassification);
  auto& general = named<Feature>(*doc, "general");
  auto& hidden = named<Classifier>(*doc, "H");
  relate(general, hidden, Types::FeatureTyping);
  relate(f, general, Types::Specialization);
  EXPECT_EQ(types_of(f), (std::vector<const Type*>{&t1, &t2}));
  EXPECT_EQ(function_like_type(f), nullptr);
}

TEST_F(SearchTest, FirstOfKindAndFirstFeatureTyping) {
  auto& c = doc->create<CalculationDefinition>();
  EXPECT_FALSE(find_first_of_kind(c.children(), Types::ReturnParameterMembership));
  add_member(c, doc->create<Feature>(), Types::ParameterMembership);
  auto& result = doc->create<Feature>();
  auto& membership = add_member(c, result, Types::ReturnParameterMembership);
  auto found = find_first_of_kind(c.children(), Types::ReturnParameterMembership);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->relationship, &membership);
  EXPECT_EQ(found->element, &result);
  // Subtypes count: a return parameter membership is a parameter membership.
  EXPECT_EQ(find_first_of_kind(c.children(), Types::ParameterMembership)->element_type, Types::Feature);

  // Only the feature's own typings count, in heritage order; a subsetting is no typing.
  auto &f = named<Feature>(*doc, "f"), &g = named<Feature>(*doc, "g");
  auto &t1 = named<Classifier>(*doc, "T1"), &t2 = named<Classifier>(*doc, "T2");
  EXPECT_EQ(first_feature_typing_type(f), nullptr);
  relate(f, g, Types::Subsetting);
  relate(g, t2, Types::FeatureTyping);
  EXPECT_EQ(first_feature_typing_type(f), nullptr);
  EXPECT_FALSE(first_feature_typing(f.heritage_container()));
  auto& typing = relate(f, t1, Types::FeatureTyping);
  relate(f, t2, Types::FeatureTyping);
  EXPECT_EQ(first_feature_typing_type(f), &t1);
  auto row = first_feature_typing(f.heritage_container());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->relationship_type, Types::FeatureTyping);
  EXPECT_EQ(row->element_type, Types::Classifier);
  EXPECT_EQ(row->relationship, &typing);
  EXPECT_EQ(row->element, &t1);
  // A conjugated port typing after a redefinition is the port's typing.
  auto& port = doc->create<PortUsage>();
  auto& definition = testing::add_new_member<PortDefinition>(*doc->root());
  relate(port, g, Types::Redefinition);
  auto& conjugated = relate(port, *definition.conjugated_port_definition(), Types::ConjugatedPortTyping);
  EXPECT_EQ(first_feature_typing_type(port), definition.conjugated_port_definition());
  row = first_feature_typing(port.heritage_container());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->relationship_type, Types::ConjugatedPortTyping);
  EXPECT_EQ(row->element_type, Types::ConjugatedPortDefinition);
  EXPECT_EQ(row->relationship, &conjugated);
}

TEST_F(SearchTest, FunctionLikeTypes) {
  auto& e = doc->create<Expression>();
  auto& behavior = named<Behavior>(*doc, "B");
  auto& function = named<Function>(*doc, "F");
  relate(behavior, function, Types::Subclassification);
  relate(e, behavior, Types::FeatureTyping);
  EXPECT_EQ(function_like_type(e), nullptr);
  auto& calculation = named<CalculationDefinition>(*doc, "C");
  relate(e, calculation, Types::FeatureTyping);
  EXPECT_EQ(function_like_type(e), &calculation);
}

TEST_F(SearchTest, UnionHandlesTakeTheFirstAdmittingAlternative) {
  using StepLike = UnionRef<Step, ActionUsage, ConstraintUsage, Flow, FlowUsage>;
  auto& action = doc->create<ActionUsage>();
  StepLike as_step(&action);
  ASSERT_TRUE(as_step);
  EXPECT_EQ(as_step.index(), 1u);
  EXPECT_EQ(as_step.get_if<ActionUsage>(), &action);
  EXPECT_EQ(as_step.get_if<Step>(), nullptr);
  auto& step = doc->create<Step>();
  EXPECT_EQ(StepLike(&step).index(), 0u);
  EXPECT_FALSE(StepLike(&doc->create<PartUsage>()));
  EXPECT_FALSE(StepLike(nullptr));

  auto action_or_expression = [](Element* e) { return required_union<ActionUsage, Expression>(e); };
  EXPECT_EQ(action_or_expression(&doc->create<Expression>()).index(), 1u);
  auto failure =
      norvex::testing::expect_contract_failure([&] { action_or_expression(&doc->create<PartUsage>()); });
  EXPECT_NE(failure.condition.find("has_value()"), std::string::npos);
}

}  // namespace
}  // namespace norvex::sysml
