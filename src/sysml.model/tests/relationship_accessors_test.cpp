#include "sysml.model/types/relationship_accessors.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_member;
using testing::add_new_member;
using testing::new_document;

class RelationshipAccessorsTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document();

  Relationship& type_relationship(Type& owner, Type& target, Types kind) {
    RelatedElementsAdapter<Type::TypeRelationshipsContainer> rows{owner,
                                                                  owner.type_relationships_container()};
    return static_cast<Relationship&>(*rows.push_back(target, kind).relationship);
  }
};

TEST_F(RelationshipAccessorsTest, EndsOfFeatureRelationships) {
  auto& feature = add_new_member<Feature>(*doc->root());
  auto& other = add_new_member<Feature>(*doc->root());
  auto& type = add_new_member<Classifier>(*doc->root());

  auto& chaining = static_cast<FeatureChaining&>(type_relationship(feature, other, Types::FeatureChaining));
  EXPECT_EQ(chaining_feature(chaining), &other);
  EXPECT_EQ(feature_chained(chaining), &feature);

  auto& inverting =
      static_cast<FeatureInverting&>(type_relationship(feature, other, Types::FeatureInverting));
  EXPECT_EQ(inverting_feature(inverting), &other);
  EXPECT_EQ(feature_inverted(inverting), &feature);
  EXPECT_EQ(owning_feature(inverting), &feature);

  auto& typing = static_cast<FeatureTyping&>(relate(feature, type, Types::FeatureTyping));
  EXPECT_EQ(typed_feature(typing), &feature);
  EXPECT_EQ(typing_type(typing), &type);
  EXPECT_EQ(owning_feature(typing), &feature);

  auto& crossing = static_cast<CrossSubsetting&>(relate(feature, other, Types::CrossSubsetting));
  EXPECT_EQ(crossed_feature(crossing), &other);
  EXPECT_EQ(crossing_feature(crossing), &feature);

  // A typing owned by a classifier has no owning feature.
  auto& owned_by_type = static_cast<FeatureTyping&>(relate(type, type, Types::FeatureTyping));
  EXPECT_EQ(typed_feature(owned_by_type), nullptr);
  EXPECT_EQ(owning_feature(owned_by_type), nullptr);
}

TEST_F(RelationshipAccessorsTest, MembershipsAndFeatureValues) {
  auto& type = add_new_member<Classifier>(*doc->root());
  auto& feature = add_new_member<Feature>(type, Types::FeatureMembership);
  auto& membership = static_cast<FeatureMembership&>(*feature.parent_element());
  EXPECT_EQ(owning_type(membership), &type);
  EXPECT_EQ(owned_member_feature(membership), &feature);

  auto& literal = doc->create<LiteralInteger>();
  auto& value = static_cast<FeatureValue&>(add_member(feature, literal, Types::FeatureValue));
  EXPECT_EQ(value_of(value), &literal);
  EXPECT_EQ(feature_with_value(value), &feature);
  const auto before = value.flag_bytes();
  EXPECT_FALSE(is_initial(value));
  EXPECT_FALSE(is_default(value));
  set_is_initial(value, true);
  set_is_default(value, true);
  EXPECT_TRUE(is_initial(value));
  EXPECT_TRUE(is_default(value));
  set_is_initial(value, false);
  EXPECT_FALSE(is_initial(value));
  EXPECT_TRUE(is_default(value));
  set_is_default(value, false);
  EXPECT_EQ(value.flag_bytes(), before);

  auto& not_expression = static_cast<FeatureValue&>(doc->construct(Types::FeatureValue));
  Element::take_ownership(*doc->root(), not_expression);
  not_expression.set_related_element(doc->create<Feature>(), RelatedElementOptions::owning());
  EXPECT_EQ(value_of(not_expression), nullptr);
  EXPECT_EQ(feature_with_value(not_expression), nullptr);
}

TEST_F(RelationshipAccessorsTest, FramedConcerns) {
  auto& requirement = add_new_member<RequirementDefinition>(*doc->root());
  auto& target = add_new_member<ConcernUsage>(*doc->root());
  auto& concern = doc->create<ConcernUsage>();
  auto& framed =
      static_cast<FramedConcernMembership&>(add_member(requirement, concern, Types::FramedConcernMembership));
  EXPECT_EQ(owned_concern(framed), &concern);
  EXPECT_EQ(referenced_concern(framed), nullptr);
  relate(concern, target, Types::ReferenceSubsetting);
  EXPECT_EQ(referenced_concern(framed), &target);
}

TEST_F(RelationshipAccessorsTest, InstantiatedTypes) {
  auto& type = add_new_member<Classifier>(*doc->root());
  auto& function = add_new_member<Function>(*doc->root());
  auto& invocation = add_new_member<InvocationExpression>(*doc->root());
  EXPECT_EQ(instantiated_type(invocation), nullptr);
  add_member(invocation, doc->create<Feature>(), Types::ParameterMembership);
  auto& typed = add_member(invocation, type, Types::Membership);
  EXPECT_EQ(instantiated_type(invocation), &type);
  EXPECT_EQ(instantiated_type_membership(invocation), &typed);

  auto& op = add_new_member<OperatorExpression>(*doc->root());
  add_member(op, type, Types::Membership);
  EXPECT_EQ(instantiated_type(op), nullptr);
  op.set_instantiated_type(&function);
  EXPECT_EQ(instantiated_type(op), &function);
  op.set_instantiated_type(nullptr);
}

TEST_F(RelationshipAccessorsTest, IncludedUseCases) {
  auto& include = add_new_member<IncludeUseCaseUsage>(*doc->root());
  EXPECT_EQ(use_case_included(include), &include);
  struct Case {
    Types referenced;
    bool found;
  };
  for (const Case& c : {Case{Types::UseCaseUsage, true}, Case{Types::ActionUsage, false}}) {
    auto& other = add_new_member<IncludeUseCaseUsage>(*doc->root());
    auto& target = static_cast<Feature&>(doc->construct(c.referenced));
    add_member(*doc->root(), target);
    relate(other, target, Types::ReferenceSubsetting);
    EXPECT_EQ(use_case_included(other), c.found ? static_cast<Element*>(&target) : nullptr);
  }
}

TEST_F(RelationshipAccessorsTest, FirstAndLastFeatureChainings) {
  auto& feature = add_new_member<Feature>(*doc->root());
  auto& a = add_new_member<Feature>(*doc->root());
  auto& b = add_new_member<Feature>(*doc->root());
  auto& type = add_new_member<Classifier>(*doc->root());
  const auto& rows = feature.type_relationships_container();
  EXPECT_FALSE(first_feature_chaining(rows));
  EXPECT_FALSE(last_feature_chaining(rows));
  type_relationship(feature, type, Types::TypeFeaturing);
  Relationship& first = type_relationship(feature, a, Types::FeatureChaining);
  type_relationship(feature, type, Types::TypeFeaturing);
  Relationship& last = type_relationship(feature, b, Types::FeatureChaining);
  auto found_first = first_feature_chaining(rows);
  auto found_last = last_feature_chaining(rows);
  ASSERT_TRUE(found_first && found_last);
  EXPECT_EQ(found_first->relationship, &first);
  EXPECT_EQ(found_first->element, &a);
  EXPECT_EQ(found_first->relationship_type, Types::FeatureChaining);
  EXPECT_EQ(found_last->relationship, &last);
  EXPECT_EQ(found_last->element, &b);
}

TEST_F(RelationshipAccessorsTest, ArgumentsOfInvocationsAndConstructors) {
  auto& invocation = add_new_member<InvocationExpression>(*doc->root());
  MemberRangeRef arguments = instantiation_arguments(invocation);
  EXPECT_EQ(arguments.element, &invocation);
  auto& literal = doc->create<LiteralInteger>();
  auto row = append_argument(arguments, literal);
  EXPECT_EQ(row.relationship_type, Types::FeatureValue);
  EXPECT_EQ(row.element, &literal);
  // The argument is the value of a new parameter of the invocation.
  ASSERT_EQ(invocation.children().size(), 1u);
  EXPECT_EQ(invocation.children().relationship_types()[0], Types::ParameterMembership);
  auto& parameter = *static_cast<Feature*>(invocation.children().related_elements()[0]);
  EXPECT_EQ(parameter.feature_value_member(), row.relationship);
  EXPECT_EQ(parameter.feature_value_expression(), &literal);
  auto by_kind = append_argument(arguments, Types::NullExpression);
  EXPECT_EQ(by_kind.element_type, Types::NullExpression);
  EXPECT_EQ(invocation.children().size(), 2u);

  // A constructor's arguments belong to its result feature, made once by the mutable form.
  auto& constructor = add_new_member<ConstructorExpression>(*doc->root());
  const auto& readonly = constructor;
  EXPECT_EQ(instantiation_arguments(readonly).element, &constructor);
  MemberRangeRef first = instantiation_arguments(constructor);
  ASSERT_EQ(constructor.children().size(), 1u);
  EXPECT_EQ(constructor.children().relationship_types()[0], Types::ReturnParameterMembership);
  Element* result = constructor.children().related_elements()[0];
  EXPECT_EQ(first.element, result);
  EXPECT_EQ(instantiation_arguments(constructor).element, result);
  EXPECT_EQ(instantiation_arguments(readonly).element, result);
  EXPECT_EQ(constructor.children().size(), 1u);
  EXPECT_EQ(first.selector, instantiation_arguments(invocation).selector);
}

TEST_F(RelationshipAccessorsTest, RefusedArgumentsChangeNothing) {
  auto& invocation = add_new_member<InvocationExpression>(*doc->root());
  EXPECT_THROW(append_argument(instantiation_arguments(invocation), Types::PartUsage), std::invalid_argument);
  EXPECT_EQ(invocation.children().size(), 0u);
  auto& package = add_new_member<Package>(*doc->root());
  auto& literal = doc->create<LiteralInteger>();
  EXPECT_THROW(append_argument(MemberRangeRef{&package, 2, true}, literal), std::invalid_argument);
  EXPECT_THROW(append_argument(MemberRangeRef{}, literal), std::invalid_argument);
  EXPECT_EQ(literal.parent(), nullptr);
}

TEST_F(RelationshipAccessorsTest, EndHandlesOfInvertingsAndTypings) {
  auto& feature = add_new_member<Feature>(*doc->root());
  auto& other = add_new_member<Feature>(*doc->root());
  auto& type = add_new_member<Classifier>(*doc->root());
  auto& typing = static_cast<FeatureTyping&>(relate(feature, type, Types::FeatureTyping));
  EXPECT_EQ(type_target(typing).get(), &type);
  EXPECT_TRUE(typing.source_end().empty());
  EXPECT_EQ(typed_feature_target(typing).get(), &feature);  // the owner stands in for the typed feature
  EXPECT_FALSE(type_target(typing).is_source());
  auto& inverting =
      static_cast<FeatureInverting&>(type_relationship(feature, other, Types::FeatureInverting));
  EXPECT_EQ(inverting_feature_target(inverting).get(), &other);
  EXPECT_TRUE(feature_inverted_target(inverting).is_source());
  EXPECT_EQ(inverting_feature(inverting), &other);
}

}  // namespace
}  // namespace norvex::sysml
