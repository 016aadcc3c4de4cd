// The member ranges of every element: ownedRelationship, ownedElement, ownedAnnotation, metadata,
// documentation, comments and textualRepresentation, with the empty range where a metaclass has none.
#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/tests/recording_visitor.hpp"
#include "sysml.model/visitable.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;

using ElementRangesTest = testing::DocumentTest;

// Everything the range hands over, untyped.
std::vector<const Element*> everything(const MemberRangeRef& range) {
  testing::RecordingVisitor visitor;
  visit_member_range(range, visitor);
  return visitor.seen;
}

template <class R, class E>
std::vector<const Element*> walk(const MemberRangeRef& range) {
  std::vector<const Element*> seen;
  Visitable<R, E>{range}.visit([&](const RelatedElement<R, E>& row) { seen.push_back(row.element); });
  return seen;
}

TEST_F(ElementRangesTest, SelectorsPerMetaclass) {
  const std::uint32_t all_owned = 0, owned_a = 1, owned_b = 2, empty = 6;
  struct Case {
    Types type;
    std::uint32_t owned_relationships, owned_annotations;
  };
  const Case cases[]{
      {Types::Package, all_owned, owned_a},       {Types::PartUsage, all_owned, owned_a},
      {Types::Membership, all_owned, owned_a},    {Types::OwningMembership, empty, owned_a},
      {Types::FeatureMembership, empty, owned_a}, {Types::Comment, all_owned, empty},
      {Types::Documentation, all_owned, empty},   {Types::TextualRepresentation, all_owned, empty},
      {Types::MetadataFeature, all_owned, empty}, {Types::MetadataUsage, all_owned, empty},
  };
  for (const Case& c : cases) {
    const Element& e = doc->construct(c.type);
    EXPECT_EQ(e.owned_relationships().selector, c.owned_relationships) << type_name(c.type);
    EXPECT_EQ(e.owned_annotations().selector, c.owned_annotations) << type_name(c.type);
    EXPECT_EQ(e.owned_elements().selector, all_owned) << type_name(c.type);
    EXPECT_EQ(e.metadata().selector, owned_a) << type_name(c.type);
    EXPECT_EQ(e.documentation().selector, owned_b) << type_name(c.type);
    EXPECT_EQ(e.comments().selector, owned_b) << type_name(c.type);
    EXPECT_EQ(e.textual_representations().selector, owned_b) << type_name(c.type);
    EXPECT_EQ(e.owned_elements().element, &e);
    EXPECT_TRUE(e.owned_elements().include_implied);
  }
}

TEST_F(ElementRangesTest, TheTypedRangePicksTheAnnotatingElements) {
  auto& package = make<Package>();
  auto& documentation = add_new_member<Documentation>(package);
  auto& comment = add_new_member<Comment>(package);
  auto& representation = add_new_member<TextualRepresentation>(package);
  auto& part = add_new_member<PartUsage>(package, Types::FeatureMembership);

  EXPECT_EQ((walk<OwningMembership, Documentation>(package.documentation())),
            (std::vector<const Element*>{&documentation}));
  EXPECT_EQ((walk<OwningMembership, Comment>(package.comments())),
            (std::vector<const Element*>{&documentation, &comment}));
  EXPECT_EQ((walk<OwningMembership, TextualRepresentation>(package.textual_representations())),
            (std::vector<const Element*>{&representation}));
  EXPECT_EQ((walk<Relationship, Element>(package.owned_relationships())).size(), 4u);
  EXPECT_EQ((walk<OwningMembership, Element>(package.owned_elements())),
            (std::vector<const Element*>{&documentation, &comment, &representation, &part}));
}

// An owning membership owns its member element, yet lists no owned relationships.
TEST_F(ElementRangesTest, AnOwningMembershipHasNoOwnedRelationships) {
  auto& part = make<PartUsage>();
  auto& membership = *part.owning_membership();
  EXPECT_TRUE(everything(membership.owned_relationships()).empty());
  EXPECT_EQ(everything(membership.owned_elements()), (std::vector<const Element*>{&part}));
}

// Metadata annotates other elements: what a metadata usage owns is none of its own annotations, while
// the same members of a part usage are walked.
TEST_F(ElementRangesTest, MetadataHasNoOwnedAnnotations) {
  auto& metadata = make<MetadataUsage>();
  auto& part = make<PartUsage>();
  add_new_member<AttributeUsage>(metadata, Types::FeatureMembership);
  auto& attribute = add_new_member<AttributeUsage>(part, Types::FeatureMembership);
  EXPECT_TRUE(everything(metadata.owned_annotations()).empty());
  EXPECT_FALSE(everything(metadata.metadata()).empty());
  EXPECT_EQ(everything(part.owned_annotations()),
            (std::vector<const Element*>{attribute.owning_membership().get()}));
}

}  // namespace
}  // namespace norvex::sysml
