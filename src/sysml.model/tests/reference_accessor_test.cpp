// The typed views of the ends of type relationships (`*_target`): they read an end as the metaclass of
// their property and set it only through the relationship, so a referenced element is always linked.
#include "sysml.model/types/reference_accessor.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/feature_members.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/types/relationship_accessors.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::relate;

using ReferenceAccessorTest = testing::DocumentTest;

std::size_t back_references(const Element& element) {
  std::size_t records = 0;
  if (auto* block = element.back_reference_block()) block->for_each([&](BackReferenceRecord&) { ++records; });
  return records;
}

template <class R>
R& declared_on_its_own(SysMLDocument& doc) {
  auto& relationship = doc.create<R>();
  add_member(*doc.root(), relationship);
  return relationship;
}

TEST_F(ReferenceAccessorTest, ASetterLinksTheNewElementAndUnlinksTheOldOne) {
  auto& subsetting = declared_on_its_own<Subsetting>(*doc);
  auto& a = make<Feature>();
  auto& b = make<Feature>();
  ASSERT_TRUE(subsetting.subsetted_feature_target().modifiable());
  EXPECT_EQ(subsetting.subsetted_feature_target().try_set(a), &a);
  EXPECT_TRUE(subsetting.target_end().referenced());
  EXPECT_EQ(back_references(a), 1u);
  EXPECT_EQ(subsetting.subsetted_feature_target().try_set(b, NameID::Short), &b);
  EXPECT_EQ(back_references(a), 0u);
  EXPECT_EQ(back_references(b), 1u);
  EXPECT_EQ(subsetting.subsetted_feature(), &b);
  EXPECT_EQ(subsetting.subsetting_feature_target().try_set(a), &a);
  EXPECT_EQ(subsetting.subsetting_feature(), &a);
}

// A relationship owned by a type takes its ends from the type's declaration: the views refuse changes.
TEST_F(ReferenceAccessorTest, ARelationshipOwnedByATypeRefusesChanges) {
  auto& specific = make<Classifier>();
  auto& general = make<Classifier>();
  auto& other = make<Classifier>();
  auto& subclassification =
      static_cast<Subclassification&>(relate(specific, general, Types::Subclassification));
  auto target = subclassification.superclassifier_target();
  EXPECT_FALSE(target.modifiable());
  EXPECT_EQ(target.try_set(other), nullptr);
  EXPECT_EQ(target.try_set_owned(doc->create<Classifier>()), nullptr);
  EXPECT_EQ(target.get(), &general);
  EXPECT_EQ(back_references(other), 0u);
  // The owner stands in for the empty source end.
  EXPECT_EQ(subclassification.subclassifier_target().get(), &specific);
}

TEST_F(ReferenceAccessorTest, AViewReadsOnlyElementsOfItsKind) {
  auto& feature = make<Feature>();
  auto& classifier = make<Classifier>();
  auto& typing = static_cast<FeatureTyping&>(relate(feature, classifier, Types::FeatureTyping));
  EXPECT_EQ(typed_feature_target(typing).get(), &feature);
  EXPECT_EQ(type_target(typing).get(), &classifier);

  // An empty source end of a relationship owned by a classifier has no feature to stand in for it.
  auto& featuring = static_cast<TypeFeaturing&>(*RelatedElementsAdapter<Type::TypeRelationshipsContainer>{
      classifier, classifier.type_relationships_container()}
                                                     .push_back(make<Classifier>(), Types::TypeFeaturing)
                                                     .relationship);
  EXPECT_EQ(featuring.feature_of_type_target().get(), nullptr);

  auto& subclassification = declared_on_its_own<Subclassification>(*doc);
  auto& specialization = declared_on_its_own<Specialization>(*doc);
  EXPECT_EQ(specialization.general_target().try_set(feature), &feature);
  EXPECT_EQ(specialization.general_target().get(), &feature);  // the Type view takes any type
  subclassification.general_target().try_set(feature);
  EXPECT_EQ(subclassification.superclassifier_target().get(), nullptr);  // a feature is no classifier
}

TEST_F(ReferenceAccessorTest, OwnedEndsAndChains) {
  auto& redefinition = declared_on_its_own<Redefinition>(*doc);
  auto& owned = doc->create<Feature>();
  EXPECT_EQ(redefinition.redefined_feature_target().try_set_owned(owned), &owned);
  EXPECT_TRUE(redefinition.target_end().owned());
  EXPECT_EQ(owned.parent_element(), &redefinition);

  auto& a = make<Feature>();
  auto& b = make<Feature>();
  const std::vector<Feature*> chain{&a, &b};
  auto chaining = redefinition.redefining_feature_target().try_set_chain(chain);
  ASSERT_TRUE(chaining.has_value());
  EXPECT_EQ(chaining->parent_element(), &redefinition);
  EXPECT_EQ(chaining->last_chaining_feature(), &b);
  EXPECT_EQ(redefinition.redefining_feature_target().try_set_chain(std::vector<Feature*>{&b}), chaining);
  EXPECT_EQ(owned_feature_chainings(*chaining).size(), 1u);
}

TEST_F(ReferenceAccessorTest, TheEndsOfACrossSubsetting) {
  auto& crossing = declared_on_its_own<CrossSubsetting>(*doc);
  auto& a = make<Feature>();
  auto& b = make<Feature>();
  EXPECT_EQ(crossing.crossed_feature_target().try_set(a), &a);
  EXPECT_EQ(crossing.crossing_feature_target().try_set(b), &b);
  EXPECT_EQ(crossed_feature(crossing), &a);
  EXPECT_EQ(crossing_feature(crossing), &b);
  EXPECT_TRUE(crossing.crossing_feature_target().is_source());
  EXPECT_EQ(back_references(a), 1u);
}

// The chain for a relationship that a container appends: a new feature of the document, owned by
// nothing, chaining the features in order by their regular names.
TEST_F(ReferenceAccessorTest, MakeFeatureChain) {
  auto& a = make<Feature>();
  auto& b = make<Feature>();
  auto& c = make<Feature>();
  Feature& chained = make_feature_chain(a, std::vector<Feature*>{&a, &b, &c});
  EXPECT_EQ(&chained.document_ref(), doc.get());
  EXPECT_EQ(chained.parent_element(), nullptr);
  std::vector<const Element*> links;
  owned_feature_chainings(chained).visit(
      [&](const RelatedElement<FeatureChaining, Feature>& row) { links.push_back(row.element); });
  EXPECT_EQ(links, (std::vector<const Element*>{&a, &b, &c}));
  EXPECT_EQ(chained.first_chaining_feature(), &a);
  EXPECT_EQ(back_references(b), 1u);
}

}  // namespace
}  // namespace norvex::sysml
