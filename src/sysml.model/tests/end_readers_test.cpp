#include <gtest/gtest.h>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::new_document;

class EndReadersTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document();
  Package& pkg = add_new_member<Package>(*doc->root());

  // A relationship of the kind written in the body of `owner`: its source end stays empty.
  template <class R>
  R& in_heritage_of(Type& owner, Type& general, Types kind) {
    auto result =
        RelatedElementsAdapter<Type::HeritageContainer>{owner, owner.heritage_container()}.push_back(general,
                                                                                                     kind);
    return static_cast<R&>(*result.relationship);
  }
  template <class R>
  R& in_type_relationships_of(Type& owner, Type& target, Types kind) {
    auto result =
        RelatedElementsAdapter<Type::TypeRelationshipsContainer>{owner, owner.type_relationships_container()}
            .push_back(target, kind);
    return static_cast<R&>(*result.relationship);
  }
  // A relationship declared on its own in the package, naming both ends.
  template <class R>
  R& standalone(Type* specific, Type& general) {
    auto& relationship = doc->create<R>();
    add_member(pkg, relationship);
    if (specific != nullptr) relationship.try_set(relationship.source_end(), *specific);
    relationship.try_set(relationship.target_end(), general);
    return relationship;
  }
};

TEST_F(EndReadersTest, SubclassificationInTheBodyOfItsSubclassifier) {
  auto& a = add_new_member<Classifier>(pkg);
  auto& b = add_new_member<Classifier>(pkg);
  auto& sub = in_heritage_of<Subclassification>(a, b, Types::Subclassification);
  EXPECT_EQ(sub.subclassifier(), &a);
  EXPECT_EQ(sub.owning_classifier(), &a);
  EXPECT_EQ(sub.superclassifier(), &b);
  EXPECT_EQ(sub.specific(), &a);
  EXPECT_EQ(sub.owning_type(), &a);
  EXPECT_EQ(sub.general(), &b);
}

TEST_F(EndReadersTest, StandaloneSpecializationNamesBothEnds) {
  auto& a = add_new_member<Classifier>(pkg);
  auto& b = add_new_member<Classifier>(pkg);
  auto& spec = standalone<Specialization>(&a, b);
  EXPECT_EQ(spec.specific(), &a);
  EXPECT_EQ(spec.general(), &b);
  EXPECT_EQ(spec.owning_type(), nullptr);
  EXPECT_TRUE(spec.specific_target().is_source());
  EXPECT_EQ(spec.specific_target().get(), &a);
  EXPECT_EQ(spec.general_target().get(), &b);
}

TEST_F(EndReadersTest, SourcesOfTheWrongKindDoNotFallBackToTheOwner) {
  auto& feature = add_new_member<Feature>(pkg, Types::FeatureMembership);
  auto& b = add_new_member<Classifier>(pkg);
  auto& sub = standalone<Subclassification>(&feature, b);
  EXPECT_EQ(sub.subclassifier(), nullptr);
  EXPECT_EQ(sub.owning_classifier(), nullptr);
  EXPECT_EQ(sub.specific(), &feature);
}

TEST_F(EndReadersTest, SubsettingEnds) {
  auto& a = add_new_member<Feature>(pkg, Types::FeatureMembership);
  auto& b = add_new_member<Feature>(pkg, Types::FeatureMembership);
  auto& def = add_new_member<PartDefinition>(pkg);
  struct Case {
    const char* what;
    Subsetting* relationship;
    Feature* specific;
    Feature* general;
    Feature* owning;
  };
  auto& owned = in_heritage_of<Subsetting>(a, b, Types::Subsetting);
  auto& in_package = standalone<Subsetting>(nullptr, b);
  auto& to_definition = standalone<Subsetting>(&a, def);
  auto& redefinition = standalone<Redefinition>(&b, a);
  auto& reference = in_heritage_of<ReferenceSubsetting>(b, a, Types::ReferenceSubsetting);
  const Case cases[]{
      {"owned by a feature", &owned, &a, &b, &a},
      {"owned through a package", &in_package, nullptr, &b, nullptr},
      {"general is a definition", &to_definition, &a, nullptr, nullptr},
      {"explicit specific end", &redefinition, &b, &a, nullptr},
      {"reference subsetting owned by a feature", &reference, &b, &a, &b},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.relationship->subsetting_feature(), c.specific) << c.what;
    EXPECT_EQ(c.relationship->subsetted_feature(), c.general) << c.what;
    EXPECT_EQ(c.relationship->owning_feature(), c.owning) << c.what;
  }
  EXPECT_EQ(redefinition.redefining_feature(), &b);
  EXPECT_EQ(redefinition.redefined_feature(), &a);
  EXPECT_EQ(reference.referencing_feature(), &b);
  EXPECT_EQ(reference.referenced_feature(), &a);
  EXPECT_FALSE(reference.referenced_feature_target().is_source());
  EXPECT_EQ(reference.referenced_feature_target().get(), &a);
}

TEST_F(EndReadersTest, TypeFeaturingOwnedByItsFeature) {
  auto& f = add_new_member<Feature>(pkg, Types::FeatureMembership);
  auto& t = add_new_member<Classifier>(pkg);
  auto& featuring = in_type_relationships_of<TypeFeaturing>(f, t, Types::TypeFeaturing);
  EXPECT_EQ(featuring.feature_of_type(), &f);
  EXPECT_EQ(featuring.owning_feature_of_type(), &f);
  EXPECT_EQ(featuring.featuring_type(), &t);

  auto& loose = standalone<TypeFeaturing>(&t, t);  // a classifier in the feature end is no feature
  EXPECT_EQ(loose.feature_of_type(), nullptr);
  EXPECT_EQ(loose.owning_feature_of_type(), nullptr);
}

TEST_F(EndReadersTest, UnioningEnds) {
  auto& u = add_new_member<Classifier>(pkg);
  auto& part = add_new_member<Classifier>(pkg);
  auto& unioning = in_type_relationships_of<Unioning>(u, part, Types::Unioning);
  EXPECT_EQ(unioning.type_unioned(), &u);
  EXPECT_EQ(unioning.unioning_type(), &part);
}

TEST_F(EndReadersTest, IgnoredMark) {
  auto& a = add_new_member<Feature>(pkg, Types::FeatureMembership);
  auto& b = add_new_member<Feature>(pkg, Types::FeatureMembership);
  auto& subsetting = in_heritage_of<Subsetting>(a, b, Types::Subsetting);
  const bool implied = subsetting.is_implied();
  EXPECT_FALSE(subsetting.is_ignored());
  subsetting.set_is_ignored(true);
  EXPECT_TRUE(subsetting.is_ignored());
  EXPECT_EQ(subsetting.is_implied(), implied);
  subsetting.set_is_ignored(false);
  EXPECT_FALSE(subsetting.is_ignored());
}

}  // namespace
}  // namespace norvex::sysml
