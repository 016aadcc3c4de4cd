#include "sysml.model/reference_application.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <variant>

#include "sysml.model/element_paths.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/types/port_definition.hpp"

namespace norvex::sysml {
namespace {

using norvex::testing::expect_contract_failure;
using testing::add_member;
using testing::add_new_member;
using testing::children;

class ReferenceApplicationTest : public testing::ModelTest {
 protected:
  void SetUp() override {
    testing::ModelTest::SetUp();
    pkg.set_declared_name(StringID("P"));
    a.set_declared_name(StringID("A"));
    b.set_declared_name(StringID("B"));
  }

  // A type relationship declared on its own as a member of the package, both ends waiting.
  template <class R>
  R& member_relationship() {
    R& relationship = doc->create<R>();
    add_member(pkg, relationship);
    return relationship;
  }

  static ReferenceContext at(RelationshipEnd end, NameID name = NameID::Regular) {
    return {std::nullopt, {end, name}};
  }
  static TypedRef<Element> ref(Element& element) { return {element.type_id(), &element}; }

  Ref<SysMLDocument> doc = testing::new_document();
  Package& pkg = add_new_member<Package>(*doc->root());
  PartDefinition& a = add_new_member<PartDefinition>(pkg);
  PartDefinition& b = add_new_member<PartDefinition>(pkg);
};

TEST_F(ReferenceApplicationTest, AMemberSpecializationTakesOneGeneralUnlessForced) {
  auto& specialization = member_relationship<Specialization>();
  ASSERT_TRUE(
      specialization.try_set(specialization.target_end(), *placeholder_classifier_reference()).has_value());
  auto first = apply_reference_to(specialization, ref(a), at(RelationshipEnd::Target, NameID::Short), false);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->element.get(), &a);
  EXPECT_EQ(first->info, (ReferenceInfo{RelationshipEnd::Target, NameID::Short}));
  EXPECT_EQ(specialization.target(), &a);

  for (Element* attempted : {static_cast<Element*>(&b), static_cast<Element*>(&a)}) {
    auto refused = apply_reference_to(specialization, ref(*attempted), at(RelationshipEnd::Target), false);
    ASSERT_FALSE(refused.has_value());
    auto* set = std::get_if<ReferenceAlreadySet>(&refused.error());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->current.get(), &a);
    EXPECT_EQ(set->requested.get(), attempted);
    EXPECT_EQ(specialization.target(), &a);
  }
  ASSERT_TRUE(apply_reference_to(specialization, ref(b), at(RelationshipEnd::Target), true).has_value());
  EXPECT_EQ(specialization.target(), &b);
  ASSERT_TRUE(apply_reference_to(specialization, ref(a), at(RelationshipEnd::Source), false).has_value());
  EXPECT_EQ(specialization.source_end().node, &a);
}

TEST_F(ReferenceApplicationTest, AMembershipStandsForItsMember) {
  auto& typing = member_relationship<FeatureTyping>();
  Membership& alias = add_member(pkg, a, Types::Membership);
  auto result = apply_reference_to(typing, ref(alias), at(RelationshipEnd::Target), false);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(typing.target(), &a);
}

TEST_F(ReferenceApplicationTest, KindMismatchesAreResults) {
  struct Case {
    const char* name;
    Relationship* relationship;
    Element* reference;
    RelationshipEnd end;
    Types expected;
  };
  auto& typing = member_relationship<FeatureTyping>();
  auto& subsetting = member_relationship<Subsetting>();
  const Case cases[]{
      {"typing", &typing, &pkg, RelationshipEnd::Target, Types::Type},
      {"subsetting", &subsetting, &a, RelationshipEnd::Target,
       valid_relationship_targets(Types::Subsetting).front()},
  };
  for (const Case& c : cases) {
    auto result = apply_reference_to(*c.relationship, ref(*c.reference), at(c.end), false);
    ASSERT_FALSE(result.has_value()) << c.name;
    auto* mismatch = std::get_if<UnexpectedElementType>(&result.error());
    ASSERT_NE(mismatch, nullptr) << c.name;
    EXPECT_EQ(mismatch->expected, c.expected) << c.name;
    EXPECT_EQ(mismatch->found.get(), c.reference) << c.name;
  }
  auto result = apply_reference_to(typing, ref(pkg), at(RelationshipEnd::Target), false);
  EXPECT_EQ(fmt::format("{}", result.error()), "Expected Type element but found Package (P)");
}

TEST_F(ReferenceApplicationTest, ImportsAdmitTheirTargetKinds) {
  auto row = children(pkg).push_back(*placeholder_namespace_reference(), Types::NamespaceImport);
  auto& import = static_cast<Relationship&>(*row.relationship);
  // The alias unwraps to its member, a part definition, which is a namespace.
  Membership& alias_of_a = add_member(pkg, a, Types::Membership);
  ASSERT_TRUE(apply_reference_to(import, ref(alias_of_a), at(RelationshipEnd::Target), false).has_value());
  EXPECT_EQ(import.target_element(), &a);
  auto again = apply_reference_to(import, ref(b), at(RelationshipEnd::Target), false);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(import.target_element(), &a);

  auto membership_row = children(pkg).push_back(*placeholder_membership_reference(), Types::MembershipImport);
  auto& membership_import = static_cast<Relationship&>(*membership_row.relationship);
  auto mismatch = apply_reference_to(membership_import, ref(b), at(RelationshipEnd::Target), false);
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(std::get<UnexpectedElementType>(mismatch.error()).expected, Types::Membership);
  Membership& alias = add_member(pkg, b, Types::Membership);
  ASSERT_TRUE(
      apply_reference_to(membership_import, ref(alias), at(RelationshipEnd::Target), false).has_value());
  EXPECT_EQ(membership_import.target_element(), &alias);

  ASSERT_TRUE(reset_reference_to(membership_import, alias).has_value());
  EXPECT_EQ(membership_import.target_element(), placeholder_membership_reference().get());
  ASSERT_TRUE(reset_reference_to(import, a).has_value());
  EXPECT_EQ(import.target_element(), placeholder_namespace_reference().get());
}

TEST_F(ReferenceApplicationTest, AMembershipInANamespaceIsSetAndResetThroughTheChildren) {
  Membership& alias = add_member(pkg, *placeholder_feature_reference(), Types::Membership);
  alias.set_declared_name(StringID("alias"));
  auto& feature = add_new_member<Feature>(pkg, Types::FeatureMembership);
  ASSERT_TRUE(apply_reference_to(alias, ref(feature), at(RelationshipEnd::Target), false).has_value());
  EXPECT_EQ(alias.member_element(), &feature);
  EXPECT_EQ(pkg.find_member(StringID("alias")).get(), &alias);

  auto wrong = reset_reference_to(alias, a);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().found.get(), &feature);
  EXPECT_EQ(fmt::format("{}", wrong.error()),
            fmt::format("Cannot reset reference {}, expected {}", static_cast<Element&>(feature),
                        static_cast<Element&>(a)));
  ASSERT_TRUE(reset_reference_to(alias, feature).has_value());
  EXPECT_EQ(alias.member_element(), placeholder_feature_reference().get());
  EXPECT_TRUE(feature.is_alive());
}

TEST_F(ReferenceApplicationTest, DependenciesAppendToTheirEndLists) {
  auto& dependency = doc->create<Dependency>();
  add_member(pkg, dependency);
  ASSERT_TRUE(apply_reference_to(dependency, ref(a), at(RelationshipEnd::Source), false).has_value());
  ASSERT_TRUE(apply_reference_to(dependency, ref(b), at(RelationshipEnd::Target), false).has_value());
  ASSERT_TRUE(apply_reference_to(dependency, ref(a), at(RelationshipEnd::Target), false).has_value());
  EXPECT_EQ(dependency.clients().size(), 1u);
  EXPECT_EQ(dependency.suppliers().size(), 2u);

  auto missing = reset_reference_to(dependency, pkg);
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().found.has_value());
  EXPECT_EQ(fmt::format("{}", missing.error()), "No matching reference to reset: P");
  ASSERT_TRUE(reset_reference_to(dependency, b).has_value());
  EXPECT_EQ(dependency.suppliers().size(), 1u);
}

TEST_F(ReferenceApplicationTest, ChainsInstallOnlyWhereTheEndAdmitsThem) {
  auto& subclassification = member_relationship<Subclassification>();
  auto& chain = doc->create<Feature>();
  auto refused = apply_member_relationship_chaining_to(subclassification, chain,
                                                       {RelationshipEnd::Target, NameID::Regular});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(fmt::format("{}", refused.error()), "Subclassification::target cannot be chained");

  auto& subsetting = member_relationship<Subsetting>();
  auto installed =
      apply_member_relationship_chaining_to(subsetting, chain, {RelationshipEnd::Target, NameID::Regular});
  ASSERT_TRUE(installed.has_value());
  EXPECT_EQ(subsetting.target(), &chain);
  EXPECT_EQ(chain.parent_element(), &subsetting);
}

TEST_F(ReferenceApplicationTest, DeclarationsGoThroughTheOwnersHeritage) {
  auto& usage = add_new_member<PartUsage>(pkg, Types::FeatureMembership);
  RelatedElementsAdapter<Type::HeritageContainer> heritage{usage, usage.heritage_container()};
  auto row = heritage.push_back(*placeholder_classifier_reference(), Types::FeatureTyping);
  auto& typing = static_cast<FeatureTyping&>(*row.relationship);
  ASSERT_TRUE(apply_reference_to(typing, ref(a), at(RelationshipEnd::Target), false).has_value());
  EXPECT_EQ(typing.target(), &a);
  auto refused = apply_reference_to(typing, ref(b), at(RelationshipEnd::Target), false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(typing.target(), &a);
  EXPECT_EQ(heritage.at(0)->element, &a);

  auto member_call = expect_contract_failure(
      [&] { (void)apply_member_relationship_reference_to(typing, b, {RelationshipEnd::Target}, false); });
  EXPECT_EQ(member_call.message, "Expected a member relationship, not a declaration relationship");

  ASSERT_TRUE(reset_reference_to(typing, a).has_value());
  EXPECT_TRUE(is_placeholder(*typing.target()));

  // A declaration that its owner's container does not list is a broken invariant.
  auto& stray = doc->create<FeatureTyping>();
  Element::take_ownership(usage, stray);
  auto failure = expect_contract_failure(
      [&] { (void)apply_reference_to(stray, ref(a), at(RelationshipEnd::Target), false); });
  EXPECT_EQ(failure.condition, "Postcondition failed: previous");
  EXPECT_EQ(
      failure.message,
      "Internal error: referencing relationship FeatureTyping is not in its parent's heritage container!");
}

TEST_F(ReferenceApplicationTest, AConjugatedPortTypingTakesThePortsConjugate) {
  auto& port = add_new_member<PortDefinition>(pkg);
  port.set_declared_name(StringID("Port"));
  ConjugatedPortDefinition* conjugate = port.conjugated_port_definition();
  ASSERT_NE(conjugate, nullptr);
  auto& usage = add_new_member<PortUsage>(pkg, Types::FeatureMembership);
  RelatedElementsAdapter<Type::HeritageContainer> heritage{usage, usage.heritage_container()};
  auto row =
      heritage.push_back(*placeholder_conjugated_port_definition_reference(), Types::ConjugatedPortTyping);
  auto& typing = static_cast<detail::TypeRelationship&>(*row.relationship);
  ASSERT_TRUE(apply_reference_to(typing, ref(port), at(RelationshipEnd::Target), false).has_value());
  EXPECT_EQ(typing.target(), conjugate);
}

}  // namespace
}  // namespace norvex::sysml
