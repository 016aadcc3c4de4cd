#include "sysml.model/types/range_accessors.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/tests/recording_visitor.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::new_document;

class RangeAccessorsTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document();
};

TEST_F(RangeAccessorsTest, SelectorValues) {
  EXPECT_EQ(exposed_selector, 0x01020100u);
  EXPECT_EQ(features_selector, 259u);
  EXPECT_EQ(owned_features_selector, 3u);
  EXPECT_EQ(children_selector, 2u);
}

TEST_F(RangeAccessorsTest, EnumeratedValuesAreTheOwnOnes) {
  auto& base = add_new_member<EnumerationDefinition>(*doc->root());
  auto& derived = add_new_member<EnumerationDefinition>(*doc->root());
  RelatedElementsAdapter<Type::HeritageContainer>{derived, derived.heritage_container()}.push_back(
      base, Types::Subclassification);
  add_new_member<EnumerationUsage>(base, Types::VariantMembership);
  auto& own = add_new_member<EnumerationUsage>(derived, Types::VariantMembership);

  testing::RecordingVisitor values;
  visit_member_range(enumerated_values(derived), values);
  EXPECT_EQ(values.seen, std::vector<const Element*>{own.parent_element()});

  testing::RecordingVisitor all;
  visit_member_range(features_with_inherited(derived), all);
  EXPECT_EQ(all.seen.size(), 2u);
}

}  // namespace
}  // namespace norvex::sysml
