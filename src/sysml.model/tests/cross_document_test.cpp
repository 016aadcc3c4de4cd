#include <gtest/gtest.h>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::new_document;

using CrossDocumentTest = testing::ModelTest;

// A subsetting in `referrer` whose target is a feature of `target`, with the link confirmed.
Subsetting& link_across(SysMLDocument& referrer, Feature& feature) {
  auto& subsetting = referrer.create<Subsetting>();
  add_member(*referrer.root(), subsetting);
  subsetting.try_set(subsetting.target_end(), feature);
  feature.document_ref().messages().drain();
  referrer.messages().drain();
  return subsetting;
}

TEST_F(CrossDocumentTest, ConfirmedLinksBecomeRecords) {
  auto target = new_document("memory://target.sysml");
  auto referrer = new_document("memory://referrer.sysml");
  auto& feature = add_new_member<Feature>(*target->root(), Types::FeatureMembership);
  auto target_count = target->use_count();
  auto& subsetting = link_across(*referrer, feature);
  EXPECT_TRUE(subsetting.target_end().link.is_record());
  EXPECT_EQ(subsetting.target(), &feature);
  EXPECT_EQ(target->use_count(), target_count + 1);
  EXPECT_EQ(target->incoming_references(*referrer), 1u);

  subsetting.remove_target(false);
  target->messages().drain();
  EXPECT_EQ(target->use_count(), target_count);
  EXPECT_FALSE(target->has_incoming_references(*referrer));
}

TEST_F(CrossDocumentTest, ReleasingTheTargetEmptiesTheReferringEnd) {
  auto target = new_document("memory://target.sysml");
  auto referrer = new_document("memory://referrer.sysml");
  auto& feature = add_new_member<Feature>(*target->root(), Types::FeatureMembership);
  auto target_count = target->use_count();
  auto& subsetting = link_across(*referrer, feature);
  target->release_element(*feature.parent_element());
  referrer->messages().drain();
  EXPECT_TRUE(subsetting.target_end().empty());
  EXPECT_EQ(target->use_count(), target_count);
  EXPECT_FALSE(target->has_incoming_references(*referrer));
}

TEST_F(CrossDocumentTest, ClearingUntiesDocumentsSoTheyCanDie) {
  const auto baseline = testing::empty_name_handles();
  {
    auto target = new_document("memory://target.sysml");
    auto referrer = new_document("memory://referrer.sysml");
    for (int i = 0; i < 3; ++i) link_across(*referrer, add_new_member<Feature>(*target->root()));
    // Each document now holds the other: the referrer through its links, the target through its records.
    referrer->clear();
    target->messages().drain();
    EXPECT_EQ(referrer->use_count(), 1u);
    EXPECT_EQ(target->use_count(), 1u);
  }
  EXPECT_EQ(testing::empty_name_handles(), baseline);
}

TEST_F(CrossDocumentTest, ATargetDocumentDiesAfterItsReferrers) {
  const auto baseline = testing::empty_name_handles();
  {
    auto target = make_document_st(testing::options("memory://target.sysml"));
    target->set_reference_tracking(ReferenceTracking::Untracked);
    auto referrer = new_document("memory://referrer.sysml");
    auto& feature = add_new_member<Feature>(*target->root());
    link_across(*referrer, feature);
    EXPECT_EQ(target->use_count(), 2u);
    target = nullptr;  // kept alive by the link
    referrer = nullptr;  // teardown unlinks and releases the target
  }
  EXPECT_EQ(testing::empty_name_handles(), baseline);
}

}  // namespace
}  // namespace norvex::sysml
