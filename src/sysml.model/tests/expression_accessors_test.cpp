#include "sysml.model/types/expression_accessors.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/requirement_accessors.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::new_document;
using testing::own;

class ExpressionAccessorsTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document();

  // `owner` owns `member` through a new relationship of the kind.
  MultiplicityRange& range_with(Element& bound) {
    auto& range = add_new_member<MultiplicityRange>(*doc->root());
    range.set_bounds_expression_member(&own(range, bound));
    return range;
  }
  // An argument parameter of the invocation with the direction and a value expression.
  Expression& argument(OperatorExpression& invocation, std::optional<FeatureDirectionKind> direction,
                       bool with_value = true) {
    auto& parameter = doc->create<Feature>();
    parameter.set_direction(direction);
    add_member(invocation, parameter, Types::ParameterMembership);
    auto& value = doc->create<LiteralInteger>();
    if (with_value) parameter.set_feature_value_member(&own(parameter, value, Types::FeatureValue));
    return value;
  }
};

TEST_F(ExpressionAccessorsTest, ASingleBoundIsTheUpperBound) {
  auto& five = doc->create<LiteralInteger>();
  auto& range = range_with(five);
  EXPECT_EQ(bounds_expression(range), &five);
  EXPECT_EQ(multiplicity_bounds(range), (std::pair<Expression*, Expression*>{nullptr, &five}));
  EXPECT_EQ(lower_bound(range), nullptr);
  EXPECT_EQ(upper_bound(range), &five);

  // A plus expression is a single bound too, whatever its arguments.
  auto& plus = doc->create<OperatorExpression>();
  plus.set_operator_kind(Operator::Plus);
  argument(plus, FeatureDirectionKind::in);
  auto& sum = range_with(plus);
  EXPECT_EQ(multiplicity_bounds(sum), (std::pair<Expression*, Expression*>{nullptr, &plus}));
}

TEST_F(ExpressionAccessorsTest, ARangeGivesItsInputArguments) {
  auto& op = doc->create<OperatorExpression>();
  op.set_operator_kind(Operator::Range);
  // A plain parameter membership makes its parameter an input, whatever the parameter declares.
  Expression& lower = argument(op, FeatureDirectionKind::out);
  argument(op, FeatureDirectionKind::in, false);
  Expression& upper = argument(op, FeatureDirectionKind::in);
  argument(op, FeatureDirectionKind::in);
  auto& range = range_with(op);
  EXPECT_EQ(multiplicity_bounds(range), (std::pair<Expression*, Expression*>{&lower, &upper}));

  auto& lone = doc->create<OperatorExpression>();
  lone.set_operator_kind(Operator::Range);
  Expression& only = argument(lone, FeatureDirectionKind::in);
  EXPECT_EQ(multiplicity_bounds(range_with(lone)), (std::pair<Expression*, Expression*>{nullptr, &only}));

  auto& empty = doc->create<OperatorExpression>();
  empty.set_operator_kind(Operator::Range);
  EXPECT_EQ(multiplicity_bounds(range_with(empty)), (std::pair<Expression*, Expression*>{nullptr, nullptr}));
}

TEST_F(ExpressionAccessorsTest, ABoundThatIsNoExpressionGivesNothing) {
  auto& feature = doc->create<Feature>();
  auto& range = range_with(feature);
  EXPECT_EQ(bounds_expression(range), nullptr);
  EXPECT_EQ(multiplicity_bounds(range), (std::pair<Expression*, Expression*>{nullptr, nullptr}));
  auto& bare = add_new_member<MultiplicityRange>(*doc->root());
  EXPECT_EQ(multiplicity_bounds(bare), (std::pair<Expression*, Expression*>{nullptr, nullptr}));
}

TEST_F(ExpressionAccessorsTest, ClearingCachedBoundsRestoresTheirEmptyValues) {
  auto& range = add_new_member<MultiplicityRange>(*doc->root());
  range.set_cached_bounds(2, 7);
  EXPECT_TRUE(range.has_cached_bounds());
  EXPECT_EQ(range.cached_upper_bound(), 7);
  range.clear_cached_bounds();
  EXPECT_FALSE(range.has_cached_bounds());
  EXPECT_EQ(range.cached_lower_bound(), 0);
  range.set_cached_bounds(1, MultiplicityRange::infinity);
  EXPECT_EQ(range.cached_upper_bound(), std::nullopt);
}

TEST_F(ExpressionAccessorsTest, PortConjugationEnds) {
  auto& port = add_new_member<PortDefinition>(*doc->root());
  ConjugatedPortDefinition* conjugate = port.conjugated_port_definition();
  ASSERT_NE(conjugate, nullptr);
  auto& conjugation = static_cast<PortConjugation&>(*conjugate->heritage_container().relationships()[0]);
  EXPECT_EQ(original_port_definition(conjugation), &port);
  EXPECT_EQ(conjugated_port_definition(conjugation), conjugate);

  auto& part = add_new_member<PartDefinition>(*doc->root());
  auto& stray = doc->create<PortConjugation>();
  Element::take_ownership(part, stray);
  stray.set_related_element(part, RelatedElementOptions::referencing());
  EXPECT_EQ(original_port_definition(stray), nullptr);
  EXPECT_EQ(conjugated_port_definition(stray), nullptr);
}

TEST_F(ExpressionAccessorsTest, RepresentedElementIsTheOwner) {
  auto& representation = doc->create<TextualRepresentation>();
  EXPECT_EQ(represented_element(representation), nullptr);
  EXPECT_EQ(representation.language(), StringID("plaintext"));
  auto& part = add_new_member<PartUsage>(*doc->root());
  own(part, representation, Types::Annotation);
  EXPECT_EQ(represented_element(representation), &part);
  auto& package = add_new_member<Package>(*doc->root());
  auto& member = doc->create<TextualRepresentation>();
  add_member(package, member);
  EXPECT_EQ(represented_element(member), &package);
}

}  // namespace
}  // namespace norvex::sysml

namespace norvex::sysml {
namespace {

class PortConjugateTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document();
};

TEST_F(PortConjugateTest, TheConjugateFollowsItsPortsNames) {
  auto& port = doc->create<PortDefinition>();
  testing::add_member(*doc->root(), port);
  ConjugatedPortDefinition* conjugate = port.conjugated_port_definition();
  ASSERT_NE(conjugate, nullptr);
  EXPECT_EQ(conjugate->declared_name(), std::nullopt);
  EXPECT_EQ(conjugate->declared_short_name(), std::nullopt);

  port.set_declared_name(StringID("P"));
  EXPECT_EQ(conjugate->declared_name(), StringID("~P"));
  port.set_declared_short_name(StringID("p"));
  EXPECT_EQ(conjugate->declared_short_name(), StringID("~p"));
  EXPECT_EQ(conjugate->declared_name(), StringID("~P"));
  // The conjugate's name is not one of the port's members.
  EXPECT_FALSE(port.find_member(StringID("~P")));
  EXPECT_TRUE(doc->root()->find_member(StringID("P")));

  port.set_declared_name(StringID("Q"));
  EXPECT_EQ(conjugate->declared_name(), StringID("~Q"));

  auto& direct = doc->create<ConjugatedPortDefinition>();
  EXPECT_EQ(direct.conjugated_port_definition(), nullptr);
  direct.set_declared_name(StringID("R"));
  EXPECT_EQ(direct.declared_name(), StringID("R"));
}

TEST_F(PortConjugateTest, InstallingAConjugateLinksItOnce) {
  auto& port = doc->create<PortDefinition>();
  auto& conjugate = doc->create<ConjugatedPortDefinition>();
  auto& membership = doc->create<OwningMembership>();
  ConjugatedPortDefinition* created = port.conjugated_port_definition();
  ASSERT_NE(created, nullptr);
  // Only an owning membership can hold the conjugate.
  EXPECT_FALSE(port.set_conjugated_port_definition(doc->create<Membership>(), conjugate));
  ASSERT_TRUE(port.set_conjugated_port_definition(membership, conjugate));
  EXPECT_EQ(port.conjugated_port_membership(), &membership);
  EXPECT_EQ(membership.parent_element(), &port);
  EXPECT_EQ(conjugate.parent_element(), &membership);
  EXPECT_FALSE(created->is_alive());
  ASSERT_EQ(conjugate.heritage_container().size(), 1u);
  EXPECT_EQ(conjugate.heritage_container().related_elements()[0], &port);

  auto& linked = doc->create<ConjugatedPortDefinition>();
  RelatedElementsAdapter<Type::HeritageContainer>{linked, linked.heritage_container()}.push_back(
      port, Types::PortConjugation);
  ASSERT_TRUE(port.set_conjugated_port_definition(membership, linked));
  EXPECT_EQ(linked.heritage_container().size(), 1u);

  EXPECT_EQ(port.conjugated_port_definition(), &linked);
  EXPECT_EQ(linked.parent_element(), &membership);

  EXPECT_FALSE(linked.set_conjugated_port_definition(membership, doc->create<ConjugatedPortDefinition>()));
  EXPECT_EQ(linked.conjugated_port_membership(), nullptr);
}

}  // namespace
}  // namespace norvex::sysml

namespace norvex::sysml {
namespace {

class ConstructionPresetTest : public testing::ModelTest {};

TEST_F(ConstructionPresetTest, FixedOperatorsEndsAndKinds) {
  auto doc = new_document();
  struct Case {
    Types kind;
    Operator op;
  };
  for (const Case& c :
       {Case{Types::FeatureChainExpression, Operator::Dot}, Case{Types::IndexExpression, Operator::Index},
        Case{Types::SelectExpression, Operator::Select}, Case{Types::CollectExpression, Operator::Collect}}) {
    auto& expression = static_cast<OperatorExpression&>(doc->construct(c.kind));
    EXPECT_EQ(expression.operator_kind(), c.op) << type_name(c.kind);
    EXPECT_EQ(expression.stored_instantiated_type(), nullptr);
    EXPECT_FALSE(expression.set_operator_kind(Operator::Plus)) << type_name(c.kind);
    EXPECT_EQ(expression.operator_kind(), c.op);
    EXPECT_EQ(expression.children().size(), 0u);
  }
  auto& plain = doc->create<OperatorExpression>();
  EXPECT_TRUE(plain.set_operator_kind(static_cast<Operator>(64 + 22)));
  EXPECT_EQ(plain.operator_kind(), Operator::Range);

  auto& end = doc->create<FlowEnd>();
  EXPECT_TRUE(is_end_feature(end));
  EXPECT_FALSE(is_end_feature(doc->create<Feature>()));
  auto& framed = doc->create<FramedConcernMembership>();
  EXPECT_EQ(requirement_constraint_kind(framed), RequirementConstraintKind::requirement);
  EXPECT_EQ(framed.member_element(), nullptr);
}

}  // namespace
}  // namespace norvex::sysml
