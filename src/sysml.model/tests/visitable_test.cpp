#include "sysml.model/visitable.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/generated/ranges.hpp"
#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_new_member;

class VisitableTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = testing::new_document();
  Classifier& type = add_new_member<Classifier>(*doc->root());

  Feature& member(Types membership) { return add_new_member<Feature>(type, membership); }
  std::vector<Element*> elements_of(const auto& visitable) {
    std::vector<Element*> out;
    visitable.visit([&](const auto& value) { out.push_back(value.element); });
    return out;
  }
};

TEST_F(VisitableTest, FiltersKindsThenSkips) {
  Feature& first_end = member(Types::EndFeatureMembership);
  Feature& plain = member(Types::FeatureMembership);
  Feature& second_end = member(Types::EndFeatureMembership);
  add_new_member<Classifier>(type);  // not a feature membership
  const MemberRangeRef owned = member_ranges::owned_end_feature(type);

  Visitable<FeatureMembership, Feature> features{owned};
  EXPECT_EQ(elements_of(features), (std::vector<Element*>{&first_end, &plain, &second_end}));
  Visitable<FeatureMembership, Feature, filters::IsEnd> ends{owned};
  EXPECT_EQ(elements_of(ends), (std::vector<Element*>{&first_end, &second_end}));

  // The skip applies to the pairs that passed the filter, not to the raw relationships.
  MemberRangeRef skipping = owned;
  skipping.skip = 1;
  Visitable<FeatureMembership, Feature, filters::IsEnd> later_ends{skipping};
  EXPECT_EQ(elements_of(later_ends), std::vector<Element*>{&second_end});
  EXPECT_EQ(later_ends.size(), 1u);
  // Visiting twice gives the same answer: the skip state belongs to one walk.
  EXPECT_EQ(later_ends.size(), 1u);
}

TEST_F(VisitableTest, StoppingAndFront) {
  Feature& first = member(Types::FeatureMembership);
  member(Types::FeatureMembership);
  Visitable<FeatureMembership, Feature> features{member_ranges::owned_end_feature(type)};
  int calls = 0;
  EXPECT_EQ(features.visit([&](const auto&) {
    ++calls;
    return VisitAction::Stop;
  }),
            VisitAction::Stop);
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(features.front().has_value());
  EXPECT_EQ(features.front()->element, &first);

  MemberRangeRef past_end = member_ranges::owned_end_feature(type);
  past_end.skip = 2;
  Visitable<FeatureMembership, Feature> none{past_end};
  EXPECT_TRUE(none.empty());
  Visitable<FeatureMembership, Feature> unwalked{MemberRangeRef{&type, 6}};
  EXPECT_TRUE(unwalked.empty());
}

}  // namespace
}  // namespace norvex::sysml
