#include "sysml.model/reference_errors.hpp"

#include <gtest/gtest.h>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_new_member;

class ReferenceErrorsTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = testing::new_document();
  Package& pkg = add_new_member<Package>(*doc->root());
  PartUsage& part = add_new_member<PartUsage>(pkg, Types::FeatureMembership);
  PartDefinition& def = add_new_member<PartDefinition>(pkg);

  void SetUp() override {
    pkg.set_declared_name(StringID("P"));
    part.set_declared_name(StringID("wheel"));
    def.set_declared_name(StringID("Wheel"));
  }
};

TEST_F(ReferenceErrorsTest, Messages) {
  struct Case {
    std::string text;
    const char* expected;
  };
  const Case cases[]{
      {fmt::format("{}", UnexpectedElementType{Types::Namespace, part}),
       "Expected Namespace element but found PartUsage (P::wheel)"},
      {fmt::format("{}", NotChainableError{Types::FeatureTyping, RelationshipEnd::Target}),
       "FeatureTyping::target cannot be chained"},
      {fmt::format("{}", NotChainableError{Types::Subsetting, RelationshipEnd::Source}),
       "Subsetting::source cannot be chained"},
      {fmt::format("{}", NotChainableError{Types::FeatureTyping, static_cast<RelationshipEnd>(2)}),
       "FeatureTyping::unknown cannot be chained"},
      {fmt::format("{}", NotChainableError{static_cast<Types>(200), RelationshipEnd::Target}),
       "unknown::target cannot be chained"},
      {fmt::format("{}", ReferenceAlreadySet{def, part}),
       "Cannot set reference to P::wheel, reference is already set to P::Wheel"},
      {fmt::format("{}", ReferenceError{ReferenceAlreadySet{def, part}}),
       "Cannot set reference to P::wheel, reference is already set to P::Wheel"},
      {fmt::format("{}", ReferenceError{UnexpectedElementType{Types::Feature, def}}),
       "Expected Feature element but found PartDefinition (P::Wheel)"},
      {fmt::format("{}", UnexpectedDifferentReference{OptionalNodeRef<Element>{&part}, def}),
       "Cannot reset reference P::wheel, expected P::Wheel"},
      {fmt::format("{}", UnexpectedDifferentReference{{}, def}), "No matching reference to reset: P::Wheel"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace norvex::sysml
