#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/placeholders.hpp"
#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using norvex::testing::expect_contract_failure;
using testing::add_member;
using testing::new_document;

using RelationshipEndsTest = testing::ModelTest;

RelatedElementsAdapter<Type::HeritageContainer> heritage(Type& type) {
  return {type, type.heritage_container()};
}

TEST_F(RelationshipEndsTest, TargetsMustBeTypes) {
  auto doc = new_document();
  auto& specialization = doc->create<Specialization>();
  auto& package = doc->create<Package>();
  auto failure = expect_contract_failure(
      [&] { specialization.set_related_element(package, RelatedElementOptions::referencing()); });
  EXPECT_EQ(failure.condition, "Postcondition failed: target");
  EXPECT_EQ(failure.message, "Can only specialize Types! Package is not a Type");

  auto& chaining = doc->create<FeatureChaining>();
  failure = expect_contract_failure(
      [&] { chaining.set_related_element(package, RelatedElementOptions::referencing()); });
  EXPECT_EQ(failure.message, "Expected a Type related element!");
  auto& usage = doc->create<PartUsage>();
  failure =
      expect_contract_failure([&] { chaining.set_related_element(usage, RelatedElementOptions::owning()); });
  EXPECT_EQ(failure.condition, "Postcondition failed: target->type_id() == Types::Feature");
  EXPECT_EQ(failure.message, "Owned declaration relationship types can only be Features!");
  auto& feature = doc->create<Feature>();
  chaining.set_related_element(feature, RelatedElementOptions::owning());
  EXPECT_EQ(chaining.target(), &feature);
  EXPECT_EQ(feature.parent_element(), &chaining);
}

TEST_F(RelationshipEndsTest, SettingTheTargetReleasesAnExplicitSource) {
  auto doc = new_document();
  auto& specialization = doc->create<Specialization>();
  add_member(*doc->root(), specialization);
  auto& source = doc->create<Type>();
  auto& general = doc->create<Type>();
  ASSERT_TRUE(specialization.set_owned(specialization.source_end(), source).has_value());
  EXPECT_EQ(specialization.source(), &source);
  specialization.set_related_element(general, RelatedElementOptions::referencing(NameID::Short));
  EXPECT_TRUE(specialization.source_end().empty());
  EXPECT_FALSE(source.is_alive());
  EXPECT_EQ(specialization.target(), &general);
  ASSERT_TRUE(specialization.target_end().link.is_record());
  auto record = *specialization.target_end().link.record_address();
  EXPECT_EQ(end_of(record->metadata), RelationshipEnd::Target);
  EXPECT_EQ(name_of(record->metadata), NameID::Short);
}

TEST_F(RelationshipEndsTest, EndsOfARelationshipOwnedByATypeCannotBeChanged) {
  auto doc = new_document();
  auto& type = doc->create<Type>();
  auto& general = doc->create<Type>();
  auto& other = doc->create<Type>();
  auto& specialization =
      static_cast<Specialization&>(*heritage(type).push_back(general, Types::Specialization).relationship);
  EXPECT_FALSE(specialization.modifiable());
  EXPECT_EQ(specialization.source(), &type);
  EXPECT_EQ(specialization.owning_type(), &type);
  EXPECT_EQ(specialization.owning_related_element(), &type);
  EXPECT_FALSE(specialization.try_set(specialization.target_end(), other).has_value());
  EXPECT_FALSE(specialization.set_owned(specialization.target_end(), other).has_value());
  EXPECT_FALSE(specialization.set_node_chain(specialization.target_end(), {}).has_value());
  EXPECT_EQ(specialization.target(), &general);
}

TEST_F(RelationshipEndsTest, TrySetOnADeclaredRelationship) {
  auto doc = new_document();
  auto& subsetting = doc->create<Subsetting>();
  add_member(*doc->root(), subsetting);
  EXPECT_TRUE(subsetting.modifiable());
  auto& owned = doc->create<Feature>();
  subsetting.set_owned(subsetting.target_end(), owned);
  auto& a = doc->create<Feature>();
  auto& b = doc->create<Feature>();
  ASSERT_TRUE(subsetting.try_set(subsetting.target_end(), a).has_value());
  EXPECT_FALSE(owned.is_alive());
  ASSERT_TRUE(subsetting.try_set(subsetting.source_end(), b).has_value());
  auto source_record = *subsetting.source_end().link.record_address();
  auto target_record = *subsetting.target_end().link.record_address();
  EXPECT_EQ(end_of(source_record->metadata), RelationshipEnd::Source);
  EXPECT_EQ(end_of(target_record->metadata), RelationshipEnd::Target);
  EXPECT_EQ(source_record->referrer, &subsetting);
  EXPECT_EQ(source_record->referrer_type, static_cast<std::uint8_t>(Types::Subsetting));
}

TEST_F(RelationshipEndsTest, NodeChains) {
  auto doc = new_document();
  auto& subsetting = doc->create<Subsetting>();
  add_member(*doc->root(), subsetting);
  std::vector<Feature*> chain{&doc->create<Feature>(), &doc->create<Feature>()};
  auto first = subsetting.set_node_chain(subsetting.target_end(), std::span<Feature* const>{chain});
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->type_relationships_container().size(), 2u);
  EXPECT_EQ(first->parent_element(), &subsetting);
  auto again = subsetting.set_node_chain(subsetting.target_end(), {});
  EXPECT_EQ(again.get(), first.get());
  EXPECT_TRUE(first->type_relationships_container().empty());

  auto& other = doc->create<Subsetting>();
  add_member(*doc->root(), other);
  other.set_owned(other.target_end(), doc->create<Type>());
  auto failure = expect_contract_failure([&] { other.set_node_chain(other.target_end(), {}); });
  EXPECT_EQ(failure.message, "Owned related feature must be a Feature");
}

TEST_F(RelationshipEndsTest, ReleasedRelationshipsCannotReference) {
  auto doc = new_document();
  auto& typing = doc->create<FeatureTyping>();
  auto& type = doc->create<Type>();
  doc->release_element(typing);
  auto failure = expect_contract_failure(
      [&] { typing.set_related_element(type, RelatedElementOptions::referencing()); });
  EXPECT_EQ(failure.message, "Invalid referent - must be alive!");
  EXPECT_EQ(failure.condition, "Precondition failed: detail::RelatedElements::check_valid_owner(*this)");
  failure =
      expect_contract_failure([&] { typing.set_related_element(type, RelatedElementOptions::owning()); });
  EXPECT_EQ(failure.message, "Invalid owner - must be alive!");
}

TEST_F(RelationshipEndsTest, RemovingTheTarget) {
  auto doc = new_document();
  auto& owner = doc->create<Type>();
  auto& owned = doc->create<Type>();
  auto& referenced = doc->create<Type>();
  auto& conjugation = doc->create<Conjugation>();
  Element::take_ownership(owner, conjugation);
  conjugation.set_related_element(owned, RelatedElementOptions::owning());
  conjugation.remove_target(true);
  EXPECT_TRUE(owned.is_alive());
  EXPECT_EQ(owned.parent_element(), nullptr);
  EXPECT_TRUE(conjugation.target_end().empty());

  conjugation.set_related_element(referenced, RelatedElementOptions::referencing());
  ASSERT_NE(referenced.back_reference_block(), nullptr);
  conjugation.remove_target(false);
  EXPECT_TRUE(referenced.is_alive());
  EXPECT_TRUE(conjugation.target_end().empty());
  std::size_t records = 0;
  referenced.back_reference_block()->for_each([&](BackReferenceRecord&) { ++records; });
  EXPECT_EQ(records, 0u);
}

// The target of a relationship owned by a type that vanishes becomes the placeholder of the kind its
// metaclass declares for the target (the feature for every declaration relationship), in the end and in
// the owner's list, and keeps its name identifier.
TEST_F(RelationshipEndsTest, AVanishedTargetBecomesThePlaceholderOfItsKind) {
  struct Case {
    Types relationship;
    Types owner;
    Types target;
    Element* placeholder;
  };
  const Case cases[]{
      {Types::Subsetting, Types::Feature, Types::Feature, placeholder_feature_reference().get()},
      {Types::FeatureTyping, Types::Feature, Types::Classifier, placeholder_classifier_reference().get()},
      {Types::Subclassification, Types::Classifier, Types::Classifier,
       placeholder_classifier_reference().get()},
      {Types::Disjoining, Types::Classifier, Types::Classifier, placeholder_classifier_reference().get()},
      {Types::TypeFeaturing, Types::Feature, Types::Classifier, placeholder_classifier_reference().get()},
      {Types::Unioning, Types::Classifier, Types::Classifier, placeholder_feature_reference().get()},
      {Types::Intersecting, Types::Classifier, Types::Classifier, placeholder_feature_reference().get()},
      {Types::Differencing, Types::Classifier, Types::Classifier, placeholder_feature_reference().get()},
      {Types::FeatureChaining, Types::Feature, Types::Feature, placeholder_feature_reference().get()},
  };
  auto doc = new_document();
  for (const Case& c : cases) {
    auto& owner = doc->construct(c.owner).cast<Type>();
    auto& target = doc->construct(c.target).cast<Type>();
    const bool in_heritage = is_subtype_of(c.relationship, Types::Specialization);
    auto row =
        in_heritage
            ? heritage(owner).push_back(target, c.relationship)
            : RelatedElementsAdapter<Type::TypeRelationshipsContainer>{owner,
                                                                       owner.type_relationships_container()}
                  .push_back(target, c.relationship);
    auto& relationship = static_cast<Relationship&>(*row.relationship);
    auto& unrelated = doc->create<Feature>();
    relationship.do_update_reference_link(
        unrelated, relationship_end_metadata(RelationshipEnd::Target, NameID::Short), std::nullopt);
    EXPECT_EQ(relationship.target_element(), &target) << type_name(c.relationship);

    relationship.do_update_reference_link(
        target, relationship_end_metadata(RelationshipEnd::Target, NameID::Short), std::nullopt);
    EXPECT_EQ(relationship.target_element(), c.placeholder) << type_name(c.relationship);
    const GenericRelatedElements& rows =
        in_heritage ? static_cast<const GenericRelatedElements&>(owner.heritage_container())
                    : static_cast<const GenericRelatedElements&>(owner.type_relationships_container());
    EXPECT_EQ(rows.related_elements()[0], c.placeholder) << type_name(c.relationship);
  }
}

// A relationship declared on its own (owned through a membership) names both ends itself; an end whose
// element vanishes is left empty, and the readers of the ends answer that it is missing.
TEST_F(RelationshipEndsTest, AVanishedEndOfARelationshipDeclaredOnItsOwnIsLeftEmpty) {
  auto doc = new_document();
  auto& subsetting = doc->create<Subsetting>();
  add_member(*doc->root(), subsetting);
  auto& specific = doc->create<Feature>();
  auto& general = doc->create<Feature>();
  subsetting.try_set(subsetting.source_end(), specific);
  subsetting.try_set(subsetting.target_end(), general);

  subsetting.do_update_reference_link(
      general, relationship_end_metadata(RelationshipEnd::Target, NameID::Regular), std::nullopt);
  EXPECT_TRUE(subsetting.target_end().empty());
  EXPECT_EQ(subsetting.subsetted_feature(), nullptr);
  EXPECT_EQ(subsetting.subsetting_feature(), &specific);
  subsetting.do_update_reference_link(
      specific, relationship_end_metadata(RelationshipEnd::Source, NameID::Regular), std::nullopt);
  EXPECT_TRUE(subsetting.source_end().empty());
  EXPECT_EQ(subsetting.subsetting_feature(), nullptr);
  EXPECT_EQ(subsetting.source_element(), nullptr);
  EXPECT_EQ(subsetting.target_element(), nullptr);
}

}  // namespace
}  // namespace norvex::sysml
