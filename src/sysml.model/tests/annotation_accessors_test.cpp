#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/placeholders.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/tests/recording_visitor.hpp"
#include "sysml.model/types/annotating_accessors.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_new_member;
using testing::new_document;

class AnnotationAccessorsTest : public testing::ModelTest {};

// A comment about `about`, with its annotation in the comment's about list.
Annotation& comment_about(Comment& comment, Element& about) {
  auto result =
      RelatedElementsAdapter<AnnotatingElement::AnnotationsContainer>{comment, comment.annotations()}
          .push_back(about, Types::Annotation);
  return static_cast<Annotation&>(*result.relationship);
}

struct Expected {
  const Element* annotated;
  const Element* owning_annotated;
  const Element* annotating;
  const Element* owning_annotating;
  const Element* owned_annotating;
};

void expect_ends(const Annotation& a, const Expected& e) {
  EXPECT_EQ(a.annotated_element(), e.annotated);
  EXPECT_EQ(a.owning_annotated_element(), e.owning_annotated);
  EXPECT_EQ(a.annotating_element(), e.annotating);
  EXPECT_EQ(a.owning_annotating_element(), e.owning_annotating);
  EXPECT_EQ(a.owned_annotating_element(), e.owned_annotating);
}

TEST_F(AnnotationAccessorsTest, EndsFromEitherSide) {
  auto doc = new_document();
  auto& part = add_new_member<PartUsage>(*doc->root());
  auto& comment = doc->create<Comment>();
  Annotation& about = comment_about(comment, part);
  EXPECT_EQ(about.parent_element(), &comment);
  expect_ends(about, {&part, nullptr, &comment, &comment, nullptr});
  EXPECT_EQ(about.target_element(), &part);

  auto& owned = doc->create<Annotation>();
  Element::take_ownership(part, owned);
  auto& metadata = doc->create<MetadataUsage>();
  owned.set_related_element(metadata, RelatedElementOptions::owning());
  expect_ends(owned, {&part, &part, &metadata, nullptr, &metadata});
  EXPECT_EQ(metadata.parent_element(), &owned);

  // The annotated element of an annotation that its annotated element owns cannot be set.
  auto& other = add_new_member<PartUsage>(*doc->root());
  EXPECT_FALSE(owned.try_set_annotated_element(other));
  owned.set_related_element(other, RelatedElementOptions::referencing());
  expect_ends(owned, {&part, &part, &metadata, nullptr, &metadata});

  auto& loose = doc->create<Annotation>();
  expect_ends(loose, {nullptr, nullptr, nullptr, nullptr, nullptr});
}

TEST_F(AnnotationAccessorsTest, SetRelatedElementOwnsOnlyAnnotatingElements) {
  auto doc = new_document();
  auto& part = add_new_member<PartUsage>(*doc->root());
  auto& other = add_new_member<PartUsage>(*doc->root());
  auto& comment = doc->create<Comment>();
  Annotation& about = comment_about(comment, part);

  // Owned option with a non-annotating element: tried as the annotated element.
  about.set_related_element(other, RelatedElementOptions::owning());
  EXPECT_EQ(about.annotated_element(), &other);
  EXPECT_EQ(other.parent_element(), doc->root()->children().relationships()[1]);
  EXPECT_TRUE(about.try_set_annotated_element(part, NameID::Short));
  EXPECT_EQ(about.annotated_element(), &part);

  auto& documentation = doc->create<Documentation>();
  auto& annotation = doc->create<Annotation>();
  Element::take_ownership(part, annotation);
  annotation.set_related_element(documentation, RelatedElementOptions::owning());
  EXPECT_EQ(annotation.owned_annotating_element(), &documentation);
  EXPECT_EQ(documentation.parent_element(), &annotation);
}

TEST_F(AnnotationAccessorsTest, RemovingTheTargetTakesTheSideOfTheOwner) {
  auto doc = new_document();
  auto& part = add_new_member<PartUsage>(*doc->root());
  auto& comment = doc->create<Comment>();
  Annotation& about = comment_about(comment, part);
  about.remove_target(false);
  EXPECT_EQ(about.annotated_element(), nullptr);
  EXPECT_TRUE(part.is_alive());

  auto& owned = doc->create<Annotation>();
  Element::take_ownership(part, owned);
  auto& metadata = doc->create<MetadataUsage>();
  owned.set_related_element(metadata, RelatedElementOptions::owning());
  owned.remove_target(true);
  EXPECT_EQ(owned.owned_annotating_element(), nullptr);
  EXPECT_EQ(metadata.parent_element(), nullptr);
  EXPECT_TRUE(metadata.is_alive());
}

TEST_F(AnnotationAccessorsTest, AVanishedAnnotatedElementBecomesThePlaceholder) {
  auto target = new_document("memory://target.sysml");
  auto referrer = new_document("memory://referrer.sysml");
  auto& part = add_new_member<PartUsage>(*target->root());
  auto& comment = referrer->create<Comment>();
  Annotation& about = comment_about(comment, part);
  testing::settle({target.get(), referrer.get()});

  target->release_element(*part.parent_element());
  testing::settle({target.get(), referrer.get(), placeholder_document()});
  Element* placeholder = placeholder_element_reference().get();
  EXPECT_EQ(about.annotated_element(), placeholder);
  EXPECT_TRUE(about.annotated_end().referenced());
  EXPECT_EQ(comment.annotations().related_elements()[0], placeholder);
  EXPECT_EQ(comment.annotations().relationships()[0], &about);
  EXPECT_FALSE(target->has_incoming_references(*referrer));
}

TEST_F(AnnotationAccessorsTest, ACommentVisitsItsAnnotationsOnlyAsAllOwned) {
  auto doc = new_document();
  auto& a = add_new_member<PartUsage>(*doc->root());
  auto& b = add_new_member<PartUsage>(*doc->root());
  auto& comment = doc->create<Comment>();
  Annotation& first = comment_about(comment, a);
  Annotation& second = comment_about(comment, b);
  testing::RecordingVisitor grouped;
  comment.visit_owned_a(grouped);
  comment.visit_owned_b(grouped);
  comment.visit_owned_c(grouped);
  EXPECT_TRUE(grouped.seen.empty());
  testing::RecordingVisitor all;
  comment.visit_all_owned(all);
  EXPECT_EQ(all.seen, (std::vector<const Element*>{&first, &second}));
}

TEST_F(AnnotationAccessorsTest, CommentLocale) {
  auto doc = new_document();
  auto& comment = doc->create<Comment>();
  EXPECT_EQ(comment.locale(), std::nullopt);
  comment.set_locale("en_US");
  EXPECT_EQ(comment.locale(), "en_US");
  comment.set_locale(std::nullopt);
  EXPECT_EQ(comment.locale(), std::nullopt);
}

TEST_F(AnnotationAccessorsTest, AnnotatingKinds) {
  for (std::size_t i = 0; i < metaclass_count; ++i) {
    auto type = static_cast<Types>(i);
    bool expected = type == Types::AnnotatingElement || type == Types::Comment ||
                    type == Types::Documentation || type == Types::TextualRepresentation ||
                    type == Types::MetadataFeature || type == Types::MetadataUsage;
    EXPECT_EQ(is_annotating_kind(type), expected) << type_name(type);
  }
}

}  // namespace
}  // namespace norvex::sysml

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_new_member;
using testing::new_document;

Annotation& comment_about(AnnotatingElement& comment, Element& about) {
  auto result =
      RelatedElementsAdapter<AnnotatingElement::AnnotationsContainer>{comment, comment.annotations()}
          .push_back(about, Types::Annotation);
  return static_cast<Annotation&>(*result.relationship);
}

class AnnotatingElementTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document();
};

TEST_F(AnnotatingElementTest, AnnotationsFromEitherSide) {
  auto& part = add_new_member<PartUsage>(*doc->root());
  auto& other = add_new_member<PartUsage>(*doc->root());
  auto& owned = doc->create<Annotation>();
  Element::take_ownership(part, owned);
  auto& comment = doc->create<Comment>();
  owned.set_related_element(comment, RelatedElementOptions::owning());
  Annotation& own_row = comment_about(comment, other);
  EXPECT_EQ(owning_annotating_relationship(comment), &owned);
  EXPECT_EQ(annotations(comment), std::vector<Element*>{&owned});
  EXPECT_EQ(owned_annotating_relationships(comment).size(), 1u);
  EXPECT_EQ(owned_annotating_relationships(comment)[0], &own_row);

  auto& loose = doc->create<Comment>();
  EXPECT_EQ(owning_annotating_relationship(loose), nullptr);
  EXPECT_TRUE(annotations(loose).empty());
  Annotation& first = comment_about(loose, part);
  Annotation& second = comment_about(loose, other);
  EXPECT_EQ(annotations(loose), (std::vector<Element*>{&first, &second}));
  EXPECT_EQ(annotated_elements(loose), (std::vector<Element*>{&part, &other}));
}

TEST_F(AnnotatingElementTest, AnnotatedElementsFallBackToTheOwner) {
  auto& package = add_new_member<Package>(*doc->root());
  auto& other = add_new_member<PartUsage>(*doc->root());
  struct Case {
    Types kind;
    bool about_other;
    bool owner_annotated;
  };
  const Case cases[] = {{Types::Comment, false, true},
                        {Types::Comment, true, false},
                        {Types::Documentation, true, true},
                        {Types::TextualRepresentation, true, true}};
  for (const Case& c : cases) {
    Element& element = doc->construct(c.kind);
    testing::add_member(package, element);
    if (c.about_other) comment_about(static_cast<AnnotatingElement&>(element), other);
    auto expected = c.owner_annotated ? std::vector<Element*>{&package} : std::vector<Element*>{&other};
    EXPECT_EQ(annotated_elements(element), expected) << type_name(c.kind) << c.about_other;
  }
  EXPECT_TRUE(annotated_elements(doc->create<Documentation>()).empty());
}

TEST_F(AnnotatingElementTest, MetadataDefinitionsThroughHeritage) {
  auto& metaclass = add_new_member<Metaclass>(*doc->root());
  auto& definition = add_new_member<MetadataDefinition>(*doc->root());
  auto& by_metaclass = add_new_member<MetadataUsage>(*doc->root());
  relate(by_metaclass, metaclass, Types::FeatureTyping);
  EXPECT_EQ(metadata_definition(by_metaclass), nullptr);
  auto& by_definition = add_new_member<MetadataUsage>(*doc->root());
  relate(by_definition, definition, Types::FeatureTyping);
  EXPECT_EQ(metadata_definition(by_definition), &definition);

  auto& feature = add_new_member<MetadataFeature>(*doc->root());
  EXPECT_EQ(metadata_metaclass(feature), nullptr);
  relate(feature, metaclass, Types::FeatureTyping);
  EXPECT_EQ(metadata_metaclass(feature), &metaclass);
}

}  // namespace
}  // namespace norvex::sysml
