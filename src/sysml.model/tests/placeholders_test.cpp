#include "sysml.model/placeholders.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

std::string declared(const Element& element) {
  auto name = element.declared_name();
  return name ? std::string{name->view()} : std::string{};
}

TEST(Placeholders, DocumentHoldsTheRootAndSixNamedElements) {
  auto* document = placeholder_document();
  EXPECT_EQ(document->url().buffer(), "memory://placeholders.sysml");
  EXPECT_EQ(document->language(), StringID("sysml"));
  std::vector<std::pair<Types, std::string>> seen;
  for (auto [type, element] : document->elements_with_subtypes(Types::Element))
    seen.emplace_back(type, declared(*element));
  const std::vector<std::pair<Types, std::string>> expected{
      {Types::Membership, "<placeholder Membership>"},
      {Types::Namespace, ""},
      {Types::Namespace, "<placeholder Namespace>"},
      {Types::Feature, "<placeholder Feature>"},
      {Types::Classifier, "<placeholder Classifier>"},
      {Types::Metaclass, "<placeholder Metaclass>"},
      {Types::ConjugatedPortDefinition, "<placeholder ConjugatedPortDefinition>"},
  };
  EXPECT_EQ(seen, expected);
  for (auto [type, element] : document->elements_with_subtypes(Types::Element)) {
    EXPECT_EQ(element->parent_element(), nullptr) << type_name(type);
    EXPECT_TRUE(is_placeholder(*element)) << type_name(type);
  }
  EXPECT_EQ(document->root()->children().size(), 0u);
}

TEST(Placeholders, AccessorsReturnTheirElements) {
  struct Case {
    Element* element;
    const char* name;
  };
  const Case cases[]{
      {placeholder_element_reference().get(), "<placeholder Namespace>"},
      {placeholder_namespace_reference().get(), "<placeholder Namespace>"},
      {placeholder_type_reference().get(), "<placeholder Classifier>"},
      {placeholder_classifier_reference().get(), "<placeholder Classifier>"},
      {placeholder_feature_reference().get(), "<placeholder Feature>"},
      {placeholder_metaclass_reference().get(), "<placeholder Metaclass>"},
      {placeholder_membership_reference().get(), "<placeholder Membership>"},
      {placeholder_conjugated_port_definition_reference().get(), "<placeholder ConjugatedPortDefinition>"},
  };
  for (const auto& c : cases) EXPECT_EQ(declared(*c.element), c.name);
  EXPECT_NE(placeholder_namespace_reference().get(), placeholder_document()->root());
}

TEST(Placeholders, SelectionFollowsTheMetaclassTree) {
  struct Case {
    Types type;
    const char* name;
  };
  const Case cases[]{
      {Types::Type, "<placeholder Classifier>"},
      {Types::Classifier, "<placeholder Classifier>"},
      {Types::PortDefinition, "<placeholder Classifier>"},
      {Types::Interaction, "<placeholder Classifier>"},
      {Types::ConjugatedPortDefinition, "<placeholder ConjugatedPortDefinition>"},
      {Types::Metaclass, "<placeholder Metaclass>"},
      {Types::MetadataDefinition, "<placeholder Classifier>"},
      {Types::Package, "<placeholder Namespace>"},
      {Types::LibraryPackage, "<placeholder Namespace>"},
      {Types::Namespace, "<placeholder Namespace>"},
      {Types::FeatureTyping, "<placeholder Namespace>"},
      {Types::Comment, "<placeholder Namespace>"},
      {Types::Element, "<placeholder Namespace>"},
      {Types::CrossSubsetting, "<placeholder Namespace>"},
      {Types::Membership, "<placeholder Membership>"},
      {Types::TransitionFeatureMembership, "<placeholder Membership>"},
      {Types::FeatureValue, "<placeholder Membership>"},
      {Types::Feature, "<placeholder Feature>"},
      {Types::IndexExpression, "<placeholder Feature>"},
      {Types::PartUsage, "<placeholder Feature>"},
      {Types::MultiplicityRange, "<placeholder Feature>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(declared(*select_placeholder_reference(c.type)), c.name) << type_name(c.type);
  EXPECT_EQ(select_placeholder_reference(Types::Type).get(), placeholder_classifier_reference().get());
}

TEST(Placeholders, EveryMetaclassGetsAnInstanceOfItselfOrAnAncestor) {
  std::size_t counts[4]{};  // Membership, Classifier (with Type), Feature, Namespace placeholders
  for (std::size_t i = 0; i < metaclass_count; ++i) {
    auto type = static_cast<Types>(i);
    Element& placeholder = *select_placeholder_reference(type);
    EXPECT_TRUE(is_subtype_of(type, placeholder.type_id()) || type == Types::Type ||
                placeholder.type_id() == Types::Namespace)
        << type_name(type);
    if (placeholder.type_id() == Types::Membership) ++counts[0];
    if (placeholder.type_id() == Types::Classifier) ++counts[1];
    if (placeholder.type_id() == Types::Feature) ++counts[2];
    if (placeholder.type_id() == Types::Namespace) ++counts[3];
  }
  EXPECT_EQ(counts[0], 20u);
  EXPECT_EQ(counts[1], 36u);
  EXPECT_EQ(counts[2], 83u);
  EXPECT_EQ(counts[3], 34u);
}

TEST(Placeholders, ElementsOfOtherDocumentsAreNotPlaceholders) {
  auto doc = testing::new_document("memory://placeholders-lookalike.sysml");
  EXPECT_FALSE(is_placeholder(*doc->root()));
  EXPECT_FALSE(is_placeholder(doc->create<Feature>()));
  EXPECT_TRUE(is_placeholder(*placeholder_document()->root()));
}

// Runs in a fresh process, so that the threads race for the first creation.
TEST(PlaceholdersDeathTest, ConcurrentFirstUseCreatesOneDocument) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        constexpr std::size_t n = 8;
        std::vector<const Element*> features(n);
        std::vector<const void*> documents(n);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < n; ++i) {
          threads.emplace_back([&, i] {
            features[i] = select_placeholder_reference(Types::PartUsage).get();
            documents[i] = placeholder_document();
          });
        }
        for (auto& t : threads) t.join();
        std::size_t live = 0;
        for ([[maybe_unused]] auto entry : placeholder_document()->elements_with_subtypes(Types::Element))
          ++live;
        bool one = std::set<const Element*>(features.begin(), features.end()).size() == 1 &&
                   std::set<const void*>(documents.begin(), documents.end()).size() == 1 && live == 7;
        std::exit(one ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace norvex::sysml
