#include "sysml.model/member_accessor.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using norvex::testing::expect_contract_failure;
using testing::new_document;

// A namespace owner with one free-standing slot: the namespace's member-name index shows which member
// hooks ran and in which state the member was when they ran.
class MemberAccessorTest : public testing::ModelTest {
 protected:
  void SetUp() override {
    testing::ModelTest::SetUp();
    doc = new_document();
    owner = &doc->create<Package>();
    testing::add_member(*doc->root(), *owner);
  }

  template <class T>
  T& named(const char* name) {
    T& element = doc->create<T>();
    element.set_declared_name(StringID(name));
    return element;
  }

  OptionalNodeRef<Relationship> member_named(const char* name) const {
    return owner->find_member(StringID(name));
  }

  Ref<SysMLDocument> doc;
  Package* owner = nullptr;
  Relationship* slot = nullptr;
};

TEST_F(MemberAccessorTest, SettingTheHeldElementAgainChangesNothing) {
  OwnedFeatureAccessor<true> accessor{owner, &slot};
  auto& feature = named<Feature>("a");
  auto first = accessor.set_member_element(feature);
  auto second = accessor.set_member_element(feature);
  EXPECT_EQ(second.relationship, first.relationship);
  EXPECT_EQ(second.element.get(), &feature);
  EXPECT_EQ(second.relationship_type, Types::OwningMembership);
  EXPECT_EQ(second.element_type, Types::Feature);
  EXPECT_EQ(slot, first.relationship.get());
  EXPECT_EQ(feature.parent_element(), slot);
  EXPECT_EQ(member_named("a").get(), slot);
}

TEST_F(MemberAccessorTest, AnotherElementUnderTheSameKindKeepsTheRelationship) {
  OwnedFeatureAccessor<true> accessor{owner, &slot};
  auto& old_feature = named<Feature>("old");
  auto& new_feature = named<Feature>("new");
  auto first = accessor.set_member_element(old_feature);
  auto second = accessor.set_member_element(new_feature);
  EXPECT_EQ(second.relationship, first.relationship);
  EXPECT_EQ(accessor.member_element().get(), &new_feature);
  EXPECT_FALSE(old_feature.is_alive());
  EXPECT_EQ(new_feature.parent_element(), slot);
  // The removed hook saw the old member before it left, the added hook the new one after it came.
  EXPECT_FALSE(member_named("old").has_value());
  EXPECT_EQ(member_named("new").get(), slot);
}

TEST_F(MemberAccessorTest, AGivenRelationshipReplacesTheHeldOne) {
  OwnedFeatureAccessor<true> accessor{owner, &slot};
  auto& old_feature = named<Feature>("old");
  auto first = accessor.set_member_element(old_feature);
  auto& given = doc->create<OwningMembership>();
  auto& new_feature = named<Feature>("new");
  auto second = accessor.set_member_element(given, new_feature);
  EXPECT_EQ(second.relationship.get(), &given);
  EXPECT_EQ(slot, &given);
  EXPECT_FALSE(first.relationship->is_alive());
  EXPECT_FALSE(old_feature.is_alive());
  EXPECT_EQ(given.parent_element(), owner);
  EXPECT_EQ(new_feature.parent_element(), &given);
  EXPECT_FALSE(member_named("old").has_value());
  EXPECT_EQ(member_named("new").get(), &given);
}

TEST_F(MemberAccessorTest, AReferencingMembershipLeavesItsElementWithItsOwner) {
  ElementAccessor<true> accessor{owner, &slot};
  auto& feature = named<Feature>("target");
  auto& holder = testing::add_member(*doc->root(), feature);
  auto record = accessor.set_member_element(feature);
  EXPECT_EQ(record.relationship_type, Types::Membership);
  EXPECT_EQ(feature.parent_element(), &holder);
  EXPECT_EQ(accessor.member_element().get(), &feature);
  Relationship* relationship = slot;
  accessor.remove_member_element();
  EXPECT_EQ(slot, nullptr);
  EXPECT_FALSE(relationship->is_alive());
  EXPECT_TRUE(feature.is_alive());
  EXPECT_EQ(feature.parent_element(), &holder);
}

TEST_F(MemberAccessorTest, EmptySlotReadsAndRemovalsAreQuiet) {
  FeatureValueAccessor<true> accessor{owner, &slot};
  EXPECT_FALSE(accessor.has_value());
  EXPECT_FALSE(accessor.membership().has_value());
  EXPECT_FALSE(accessor.member_element().has_value());
  EXPECT_FALSE(accessor.set_member_element(OptionalNodeRef<Expression>{}).has_value());
  accessor.remove_member_element();
  EXPECT_FALSE(accessor.extract_member_element().has_value());
  EXPECT_EQ(slot, nullptr);
}

TEST_F(MemberAccessorTest, SettingEmptyRemovesTheMember) {
  FeatureValueAccessor<true> accessor{owner, &slot};
  auto record = accessor.add_member_element();
  EXPECT_FALSE(accessor.set_member_element(OptionalNodeRef<Expression>{}).has_value());
  EXPECT_EQ(slot, nullptr);
  EXPECT_FALSE(record.relationship->is_alive());
  EXPECT_FALSE(record.element->is_alive());
}

TEST_F(MemberAccessorTest, ExtractingKeepsTheOwnedElementWithoutAParent) {
  OwnedExpressionAccessor<true> accessor{owner, &slot};
  auto& expression = named<Expression>("value");
  auto record = accessor.set_member_element(expression);
  auto extracted = accessor.extract_member_element();
  EXPECT_EQ(extracted.get(), &expression);
  EXPECT_TRUE(expression.is_alive());
  EXPECT_EQ(expression.parent_element(), nullptr);
  EXPECT_EQ(expression.scoped_owner(), nullptr);
  EXPECT_FALSE(record.relationship->is_alive());
  EXPECT_FALSE(member_named("value").has_value());
  EXPECT_FALSE(accessor.extract_member_element().has_value());
}

TEST_F(MemberAccessorTest, ReadOnlyAccessorFiltersTheTargetByKind) {
  OwnedFeatureAccessor<true> writer{owner, &slot};
  writer.set_member_element(doc->create<Feature>());
  const Package& reader_owner = *owner;
  Relationship* const* const_slot = &slot;
  OwnedFeatureAccessor<false> as_feature{&reader_owner, const_slot};
  OwnedExpressionAccessor<false> as_expression{&reader_owner, const_slot};
  EXPECT_TRUE(as_feature.member_element().has_value());
  EXPECT_TRUE(as_expression.has_value());
  EXPECT_FALSE(as_expression.member_element().has_value());
}

TEST_F(MemberAccessorTest, AddingCreatesTheDefaultPairOnce) {
  struct Case {
    const char* name;
    std::function<std::pair<Types, Types>(Element*, Relationship**)> add_twice;
    Types relationship;
    Types element;
  };
  auto twice = [](auto accessor) {
    auto first = accessor.add_member_element();
    auto second = accessor.add_member_element();
    EXPECT_EQ(first.relationship, second.relationship);
    EXPECT_EQ(first.element, second.element);
    EXPECT_EQ(first.element->parent_element(), first.relationship.get());
    return std::pair{first.relationship->type_id(), first.element->type_id()};
  };
  const std::vector<Case> cases{
      {"parameter",
       [&](Element* o, Relationship** s) {
         return twice(ReferenceParameterAccessor<true>{o, s});
       },
       Types::ParameterMembership, Types::ReferenceUsage},
      {"payload",
       [&](Element* o, Relationship** s) {
         return twice(PayloadFeatureAccessor<true>{o, s});
       },
       Types::FeatureMembership, Types::PayloadFeature},
      {"result",
       [&](Element* o, Relationship** s) {
         return twice(ResultExpressionAccessor<true>{o, s});
       },
       Types::ResultExpressionMembership, Types::Expression},
      {"value",
       [&](Element* o, Relationship** s) {
         return twice(FeatureValueAccessor<true>{o, s});
       },
       Types::FeatureValue, Types::Expression},
      {"action parameter",
       [&](Element* o, Relationship** s) {
         return twice(ActionParameterAccessor<true>{o, s});
       },
       Types::ParameterMembership, Types::ActionUsage},
      {"conjugate",
       [&](Element* o, Relationship** s) {
         return twice(OwnedConjugatedPortDefinitionAccessor<true>{o, s});
       },
       Types::OwningMembership, Types::ConjugatedPortDefinition},
      {"subject",
       [&](Element* o, Relationship** s) {
         return twice(SatisfactionSubjectAccessor<true>{o, s});
       },
       Types::SubjectMembership, Types::ReferenceUsage},
      {"succession",
       [&](Element* o, Relationship** s) {
         return twice(OwnedSuccessionAccessor<true>{o, s});
       },
       Types::OwningMembership, Types::SuccessionAsUsage},
      {"multiplicity",
       [&](Element* o, Relationship** s) {
         return twice(OwnedMultiplicityAccessor<true>{o, s});
       },
       Types::OwningMembership, Types::MultiplicityRange},
      {"feature",
       [&](Element* o, Relationship** s) {
         return twice(OwnedFeatureAccessor<true>{o, s});
       },
       Types::OwningMembership, Types::Feature},
  };
  for (const Case& c : cases) {
    Relationship* own_slot = nullptr;
    auto [relationship, element] = c.add_twice(owner, &own_slot);
    EXPECT_EQ(relationship, c.relationship) << c.name;
    EXPECT_EQ(element, c.element) << c.name;
    ASSERT_NE(own_slot, nullptr) << c.name;
    EXPECT_EQ(own_slot->parent_element(), owner) << c.name;
  }
}

TEST_F(MemberAccessorTest, TransitionMembersGetTheirKindAfterEverySet) {
  struct Case {
    const char* name;
    std::function<void(Element*, Relationship**)> set_twice;
    TransitionFeatureKind kind;
  };
  auto& trigger = doc->create<AcceptActionUsage>();
  auto& guard = doc->create<Expression>();
  auto& effect = doc->create<ActionUsage>();
  // The second set changes nothing; the kind is written anyway over a kind spoiled in between.
  auto spoil_and_repeat = [](auto accessor, auto& element, TransitionFeatureKind spoiled) {
    accessor.set_member_element(element);
    set_transition_feature_kind(*accessor.membership(), spoiled);
    accessor.set_member_element(element);
  };
  const std::vector<Case> cases{
      {"trigger",
       [&](Element* o, Relationship** s) {
         spoil_and_repeat(TriggerAccessor<true>{o, s}, trigger, TransitionFeatureKind::effect);
       },
       TransitionFeatureKind::trigger},
      {"guard",
       [&](Element* o, Relationship** s) {
         spoil_and_repeat(GuardAccessor<true>{o, s}, guard, TransitionFeatureKind::trigger);
       },
       TransitionFeatureKind::guard},
      {"effect",
       [&](Element* o, Relationship** s) {
         spoil_and_repeat(EffectAccessor<true>{o, s}, effect, TransitionFeatureKind::guard);
       },
       TransitionFeatureKind::effect},
  };
  for (const Case& c : cases) {
    Relationship* own_slot = nullptr;
    c.set_twice(owner, &own_slot);
    ASSERT_NE(own_slot, nullptr) << c.name;
    ASSERT_EQ(own_slot->type_id(), Types::TransitionFeatureMembership) << c.name;
    EXPECT_EQ(transition_feature_kind(static_cast<TransitionFeatureMembership&>(*own_slot)), c.kind)
        << c.name;
  }
  Relationship* added = nullptr;
  GuardAccessor<true>{owner, &added}.add_member_element();
  EXPECT_EQ(transition_feature_kind(static_cast<TransitionFeatureMembership&>(*added)),
            TransitionFeatureKind::guard);
}

TEST_F(MemberAccessorTest, SettingByKindConstructsTheElement) {
  OwnedExpressionAccessor<true> accessor{owner, &slot};
  auto record = accessor.set_member_element(Types::OperatorExpression);
  EXPECT_EQ(record.element_type, Types::OperatorExpression);
  EXPECT_EQ(record.element->parent_element(), slot);
  Relationship* before = slot;
  // An abstract kind cannot be constructed: the slot keeps its member.
  EXPECT_ANY_THROW(accessor.set_member_element(Types::LiteralExpression));
  EXPECT_EQ(slot, before);
  EXPECT_EQ(accessor.member_element().get(), record.element.get());
}

// A slot can hold an element its accessor does not admit (a model read from outside, or two accessors of
// different kinds over one slot): setting and removing replace or drop it, while the operations that
// must hand back an admitted element raise a catchable error and change nothing.
TEST_F(MemberAccessorTest, ASlotWithoutAnAdmittedElementIsReplacedOrRefused) {
  OwnedFeatureAccessor<true> feature_accessor{owner, &slot};
  OwnedExpressionAccessor<true> expression_accessor{owner, &slot};
  auto fill = [&] {
    auto& feature = named<Feature>("held");
    feature_accessor.set_member_element(feature);
    return &feature;
  };

  Feature* held = fill();
  Relationship* membership = slot;
  EXPECT_THROW(expression_accessor.extract_member_element(), std::invalid_argument);
  EXPECT_THROW(expression_accessor.add_member_element(), std::invalid_argument);
  EXPECT_EQ(slot, membership);
  EXPECT_EQ(slot->target_element(), held);
  EXPECT_TRUE(member_named("held").has_value());

  auto& expression = doc->create<Expression>();
  auto record = expression_accessor.set_member_element(expression);
  EXPECT_EQ(record.relationship.get(), membership);
  EXPECT_EQ(expression_accessor.member_element().get(), &expression);
  EXPECT_FALSE(held->is_alive());
  EXPECT_FALSE(member_named("held").has_value());

  held = fill();
  membership = slot;
  expression_accessor.remove_member_element();
  EXPECT_EQ(slot, nullptr);
  EXPECT_FALSE(held->is_alive());
  EXPECT_FALSE(membership->is_alive());
  EXPECT_FALSE(member_named("held").has_value());
}

class ChainedMemberTest : public MemberAccessorTest {
 protected:
  std::vector<Element*> chained(const Feature& feature) const {
    std::vector<Element*> out;
    const auto& container = feature.type_relationships_container();
    for (GenericRelatedElements::size_type i = 0; i < container.size(); ++i) {
      auto row = detail::RelatedElements::at(container, i);
      EXPECT_EQ(row->relationship_type, Types::FeatureChaining);
      out.push_back(row->element);
    }
    return out;
  }
};

TEST_F(ChainedMemberTest, AnEmptyChainOnAnEmptySlotMakesABareFeature) {
  ChainedMemberAccessor<true> accessor{owner, &slot};
  auto record = accessor.set_member_element_chain({});
  EXPECT_EQ(record.relationship_type, Types::OwningMembership);
  EXPECT_EQ(record.element_type, Types::Feature);
  EXPECT_EQ(record.element->parent_element(), slot);
  EXPECT_TRUE(chained(*record.element).empty());
}

TEST_F(ChainedMemberTest, AnOwnedPlainFeatureIsReusedAndRechained) {
  ChainedMemberAccessor<true> accessor{owner, &slot};
  auto& a = doc->create<Feature>();
  auto& b = doc->create<Feature>();
  auto& c = doc->create<Feature>();
  Feature* first_chain[] = {&a, &b};
  Feature* second_chain[] = {&c, &a};
  auto first = accessor.set_member_element_chain(first_chain);
  EXPECT_EQ(chained(*first.element), (std::vector<Element*>{&a, &b}));
  auto second = accessor.set_member_element_chain(second_chain);
  EXPECT_EQ(second.relationship, first.relationship);
  EXPECT_EQ(second.element, first.element);
  EXPECT_EQ(chained(*second.element), (std::vector<Element*>{&c, &a}));
}

TEST_F(ChainedMemberTest, APlainMembershipIsReplaced) {
  ChainedMemberAccessor<true> accessor{owner, &slot};
  auto& target = doc->create<Feature>();
  testing::add_member(*doc->root(), target);
  auto referenced = accessor.set_member_element(target);
  ASSERT_EQ(referenced.relationship_type, Types::Membership);
  Feature* chain[] = {&target};
  auto record = accessor.set_member_element_chain(chain);
  EXPECT_NE(record.relationship, referenced.relationship);
  EXPECT_EQ(record.relationship_type, Types::OwningMembership);
  EXPECT_FALSE(referenced.relationship->is_alive());
  EXPECT_TRUE(target.is_alive());
  EXPECT_EQ(chained(*record.element), std::vector<Element*>{&target});
}

TEST_F(ChainedMemberTest, AnOwnedFeatureSubtypeIsReplacedUnderTheSameMembership) {
  ChainedMemberAccessor<true> accessor{owner, &slot};
  auto& usage = doc->create<ReferenceUsage>();
  auto owned = accessor.set_owned_member_element(usage);
  ASSERT_EQ(owned.relationship_type, Types::OwningMembership);
  auto record = accessor.set_member_element_chain({});
  EXPECT_EQ(record.relationship, owned.relationship);
  EXPECT_NE(record.element.get(), &usage);
  EXPECT_EQ(record.element_type, Types::Feature);
  EXPECT_FALSE(usage.is_alive());
}

TEST_F(MemberAccessorTest, ArgumentsLiveInTheParameterValue) {
  ParameterAccessor<true> accessor{owner, &slot};
  EXPECT_FALSE(accessor.set_argument(OptionalNodeRef<Expression>{}).has_value());
  EXPECT_EQ(slot, nullptr);
  EXPECT_FALSE(accessor.argument().has_value());

  auto& expression = doc->create<Expression>();
  auto record = accessor.set_argument(expression);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->type_id(), Types::ParameterMembership);
  auto parameter = accessor.member_element();
  ASSERT_TRUE(parameter.has_value());
  EXPECT_EQ(record.relationship_type, Types::FeatureValue);
  EXPECT_EQ(record.relationship->parent_element(), parameter.get());
  EXPECT_EQ(parameter->feature_value_member(), record.relationship.get());
  EXPECT_EQ(accessor.argument().get(), &expression);
  EXPECT_EQ(feature_value_accessor(*parameter).member_element().get(), &expression);

  auto extracted = accessor.extract_argument();
  EXPECT_EQ(extracted.get(), &expression);
  EXPECT_EQ(expression.parent_element(), nullptr);
  EXPECT_EQ(accessor.member_element().get(), parameter.get());
  EXPECT_FALSE(accessor.argument().has_value());

  auto by_kind = accessor.set_argument(Types::OperatorExpression);
  EXPECT_EQ(by_kind.element_type, Types::OperatorExpression);
  accessor.remove_argument();
  EXPECT_FALSE(by_kind.element->is_alive());
  EXPECT_TRUE(parameter->is_alive());
}

TEST_F(MemberAccessorTest, ArgumentsThatCannotBeSetAreRefused) {
  ParameterAccessor<true> accessor{owner, &slot};
  // A kind that is no expression is refused before anything is built.
  try {
    accessor.set_argument(Types::Feature);
    ADD_FAILURE() << "set_argument(Feature) was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot cast Feature to Expression");
  }
  EXPECT_EQ(slot, nullptr);

  // A parameter membership that holds something other than a reference usage has no argument: reads and
  // removals find nothing, and setting one raises a catchable error before anything is built.
  auto& held = doc->create<Expression>();
  ExpressionParameterAccessor<true>{owner, &slot}.set_member_element(held);
  EXPECT_FALSE(accessor.argument().has_value());
  accessor.remove_argument();
  EXPECT_FALSE(accessor.extract_argument().has_value());
  const auto live_expressions = [&] {
    std::size_t n = 0;
    for (auto [kind, element] : doc->elements_with_subtypes(Types::OperatorExpression))
      n += element->is_alive() ? 1 : 0;
    return n;
  };
  const std::size_t before = live_expressions();
  EXPECT_THROW(accessor.set_argument(Types::OperatorExpression), std::invalid_argument);
  EXPECT_EQ(live_expressions(), before);
  EXPECT_THROW(accessor.set_argument(doc->create<Expression>()), std::invalid_argument);
  EXPECT_EQ(slot->target_element(), &held);
}

}  // namespace
}  // namespace norvex::sysml
