#include "sysml.model/types/relationship_body.hpp"

#include <gtest/gtest.h>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using norvex::testing::expect_contract_failure;
using testing::add_member;
using testing::add_new_member;
using testing::children;
using testing::new_document;

class RelationshipBodyTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document();
  Specialization& specialization = doc->create<Specialization>();
  RelationshipBody body = *body_of(specialization);
};

TEST_F(RelationshipBodyTest, Visibility) {
  struct Case {
    Types type;
    VisibilityKind initial;
    bool settable;
  };
  const Case cases[]{
      {Types::NamespaceImport, VisibilityKind::Private, true},
      {Types::MembershipImport, VisibilityKind::Private, true},
      {Types::FeatureMembership, VisibilityKind::Public, true},
      {Types::Membership, VisibilityKind::Public, true},
      {Types::Subclassification, VisibilityKind::Public, true},
      {Types::NamespaceExpose, VisibilityKind::Protected, false},
      {Types::MembershipExpose, VisibilityKind::Protected, false},
  };
  for (const auto& c : cases) {
    auto& r = static_cast<Relationship&>(doc->construct(c.type));
    EXPECT_EQ(r.visibility(), c.initial) << type_name(c.type);
    EXPECT_EQ(r.has_default_visibility(), c.settable) << type_name(c.type);
    EXPECT_EQ(r.set_visibility(VisibilityKind::Public), c.settable) << type_name(c.type);
    EXPECT_EQ(r.visibility(), c.settable ? VisibilityKind::Public : c.initial) << type_name(c.type);
    EXPECT_EQ(r.set_visibility(std::nullopt), c.settable) << type_name(c.type);
    EXPECT_EQ(r.visibility(), c.initial) << type_name(c.type);
  }
}

TEST_F(RelationshipBodyTest, AdmissibleKinds) {
  std::size_t owned = 0;
  std::size_t annotating = 0;
  for (std::size_t i = 0; i < metaclass_count; ++i) {
    owned += RelationshipChildren::check_element_type_is_valid(static_cast<Types>(i)) ? 1 : 0;
    annotating += RelationshipChildren::check_annotating_element_type_is_valid(static_cast<Types>(i)) ? 1 : 0;
  }
  EXPECT_EQ(owned, 138u);
  EXPECT_EQ(annotating, 6u);
  for (Types excluded : {Types::Element, Types::Relationship, Types::Membership, Types::NamespaceImport,
                         Types::Annotation, Types::Comment, Types::FeatureChaining, Types::Unioning})
    EXPECT_FALSE(RelationshipChildren::check_element_type_is_valid(excluded)) << type_name(excluded);
  EXPECT_FALSE(RelationshipChildren::check_element_type_is_valid(static_cast<Types>(200)));
}

TEST_F(RelationshipBodyTest, AnnotationsWrapTheirAnnotatingElement) {
  auto [annotation, comment] = body.create_owned_annotation(Types::Comment);
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0].type, Types::Annotation);
  EXPECT_EQ(body[0].element, annotation);
  EXPECT_EQ(comment->type_id(), Types::Comment);
  EXPECT_EQ(annotation->annotating_element(), comment);
  EXPECT_EQ(comment->parent_element(), annotation);
  EXPECT_EQ(annotation->parent_element(), &specialization);

  // Extracting the entry keeps the comment, without owner, and releases the annotation.
  EXPECT_NE(body.remove_owned_related_element_at(0, true), nullptr);
  EXPECT_TRUE(body.empty());
  EXPECT_TRUE(comment->is_alive());
  EXPECT_EQ(comment->parent_element(), nullptr);
  EXPECT_FALSE(annotation->is_alive());
}

TEST_F(RelationshipBodyTest, ExtractKeepsAndPopReleases) {
  auto& kept = static_cast<Feature&>(*body.create_owned_related_element(Types::Feature).element);
  auto& dropped = static_cast<Feature&>(*body.create_owned_related_element(Types::Feature).element);
  EXPECT_EQ(kept.parent_element(), &specialization);
  EXPECT_EQ(kept.scoped_owner(), &specialization);

  EXPECT_EQ(body.remove_owned_related_element_at(0, true), &kept);
  EXPECT_TRUE(kept.is_alive());
  EXPECT_EQ(kept.parent_element(), nullptr);
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0].element, &dropped);

  EXPECT_EQ(body.remove_owned_related_element_at(0), &dropped);
  EXPECT_FALSE(dropped.is_alive());
  EXPECT_EQ(body.remove_owned_related_element_at(0), nullptr);
}

TEST_F(RelationshipBodyTest, RemovalByElement) {
  auto& a = doc->create<Feature>();
  auto& b = doc->create<Feature>();
  body.add_owned_related_element(a);
  EXPECT_EQ(body.remove_owned_related_element(b), nullptr);
  EXPECT_EQ(body.size(), 1u);
  EXPECT_EQ(body.remove_owned_related_element(a, true), &a);
  EXPECT_TRUE(body.empty());
  EXPECT_TRUE(a.is_alive());
}

TEST_F(RelationshipBodyTest, ClearReleasesEveryElement) {
  body.clear_owned_related_elements();  // nothing to do
  EXPECT_TRUE(body.empty());
  auto* a = body.create_owned_related_element(Types::PartDefinition).element;
  auto [annotation, doc_comment] = body.create_owned_annotation(Types::Documentation);
  body.clear_owned_related_elements();
  EXPECT_TRUE(body.empty());
  EXPECT_FALSE(a->is_alive());
  EXPECT_FALSE(annotation->is_alive());
  EXPECT_FALSE(doc_comment->is_alive());
}

TEST_F(RelationshipBodyTest, CheckedOperationsRefuseOtherKinds) {
  auto failure = expect_contract_failure([&] { body.create_owned_related_element_checked(Types::Comment); });
  EXPECT_EQ(failure.condition,
            "Precondition failed: RelationshipChildren::check_element_type_is_valid(type)");
  EXPECT_EQ(failure.message, "Invalid relationship owned related element type Comment");
  failure = expect_contract_failure([&] { body.create_owned_annotation_checked(Types::Feature); });
  EXPECT_EQ(failure.message, "Invalid relationship owned annotating element type Feature");
  failure = expect_contract_failure([&] { (void)body[0]; });
  EXPECT_EQ(failure.message, "Index 0 is out of bounds for size 0");
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(body.at(0), std::nullopt);
}

TEST_F(RelationshipBodyTest, WhichRelationshipsHaveABody) {
  for (Types type : {Types::Membership, Types::FeatureValue, Types::NamespaceImport, Types::MembershipExpose,
                     Types::Dependency, Types::Subsetting, Types::PortConjugation, Types::Disjoining})
    EXPECT_TRUE(body_of(static_cast<Relationship&>(doc->construct(type))).has_value()) << type_name(type);
  for (Types type : {Types::Annotation, Types::FeatureChaining, Types::Unioning})
    EXPECT_FALSE(body_of(static_cast<Relationship&>(doc->construct(type))).has_value()) << type_name(type);
}

using ContainerTest = testing::ModelTest;

TEST_F(ContainerTest, RuntimeCheckedKinds) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto& metadata = doc->create<MetadataUsage>();
  auto failure = expect_contract_failure(
      [&] { root.prefixes().runtime_push_back(doc->create<NamespaceImport>(), metadata); });
  EXPECT_EQ(failure.message, "Invalid relationship type NamespaceImport");
  EXPECT_EQ(root.prefixes().size(), 0u);
  root.prefixes().runtime_push_back(doc->create<OwningMembership>(), metadata);
  EXPECT_EQ(root.prefixes().size(), 1u);

  auto& package = doc->create<Package>();
  root.children().runtime_push_back(doc->create<MembershipExpose>(), doc->create<Membership>());
  root.children().runtime_push_back(doc->create<OwningMembership>(), package);
  EXPECT_EQ(root.children().size(), 2u);
  failure =
      expect_contract_failure([&] { root.children().runtime_push_back(doc->create<Annotation>(), package); });
  EXPECT_EQ(failure.message, "Invalid relationship type Annotation");
  EXPECT_EQ(root.children().size(), 2u);
}

TEST_F(ContainerTest, OutOfRangeAndUnknownRowsChangeNothing) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto& feature = add_new_member<Feature>(root, Types::FeatureMembership);
  EXPECT_FALSE(children(root).erase_at(root.children().size()).has_value());
  EXPECT_EQ(root.children().size(), 1u);
  auto& stranger = doc->create<OwningMembership>();
  EXPECT_FALSE(
      children(root).runtime_replace_relationship_end_non_notifying(stranger, doc->create<Feature>()));
  EXPECT_EQ(root.children().related_elements()[0], &feature);
}

}  // namespace
}  // namespace norvex::sysml
