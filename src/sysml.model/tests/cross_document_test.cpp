#include <gtest/gtest.h>

#include "sysml.model/placeholders.hpp"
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

// The subsetting is declared on its own (owned through a membership): its end is left empty.
TEST_F(CrossDocumentTest, ReleasingTheTargetEmptiesTheReferringEnd) {
  auto target = new_document("memory://target.sysml");
  auto referrer = new_document("memory://referrer.sysml");
  auto& feature = add_new_member<Feature>(*target->root(), Types::FeatureMembership);
  auto target_count = target->use_count();
  auto& subsetting = link_across(*referrer, feature);
  target->release_element(*feature.parent_element());
  referrer->messages().drain();
  EXPECT_EQ(subsetting.target(), nullptr);
  EXPECT_TRUE(subsetting.target_end().link.is_none());
  EXPECT_EQ(target->use_count(), target_count);
  EXPECT_FALSE(target->has_incoming_references(*referrer));
}

// A vanished general or chained feature is replaced by the placeholder in the owner's list too, so
// heritage walks and chains never reach the released element.
TEST_F(CrossDocumentTest, AVanishedTargetIsReplacedInTheOwnersListsToo) {
  auto target = new_document("memory://target.sysml");
  auto referrer = new_document("memory://referrer.sysml");
  auto& general = add_new_member<Classifier>(*target->root());
  auto& chained = add_new_member<Feature>(*target->root());
  auto& specific = add_new_member<Classifier>(*referrer->root());
  auto& chain = add_new_member<Feature>(*referrer->root());
  RelatedElementsAdapter<Type::HeritageContainer>{specific, specific.heritage_container()}.push_back(
      general, Types::Subclassification);
  RelatedElementsAdapter<Type::TypeRelationshipsContainer>{chain, chain.type_relationships_container()}
      .push_back(chained, Types::FeatureChaining);
  testing::settle({target.get(), referrer.get()});

  target->release_element(*general.parent_element());
  target->release_element(*chained.parent_element());
  testing::settle({target.get(), referrer.get()});
  const Relationship& subclassification = specific.heritage_container().relationship(0);
  EXPECT_TRUE(is_placeholder(*subclassification.target_element()));
  EXPECT_EQ(specific.heritage_container().related_elements()[0], subclassification.target_element());
  const Relationship& chaining = chain.type_relationships_container().relationship(0);
  EXPECT_TRUE(is_placeholder(*chaining.target_element()));
  EXPECT_EQ(chain.type_relationships_container().related_elements()[0], chaining.target_element());
  testing::untie({target.get(), referrer.get()});
}

TEST_F(CrossDocumentTest, AConfirmationForAnEmptiedEndIsSentBack) {
  auto target = new_document("memory://target.sysml");
  auto referrer = new_document("memory://referrer.sysml");
  auto& feature = add_new_member<Feature>(*target->root());
  auto& subsetting = referrer->create<Subsetting>();
  add_member(*referrer->root(), subsetting);
  subsetting.try_set(subsetting.target_end(), feature);
  target->messages().drain();  // the record exists and holds the referrer
  EXPECT_EQ(referrer->use_count(), 2u);
  subsetting.remove_target(false);  // still pending on this side
  testing::settle({target.get(), referrer.get()});
  EXPECT_FALSE(target->has_incoming_references(*referrer));
  EXPECT_EQ(referrer->use_count(), 1u);
  EXPECT_EQ(target->use_count(), 1u);
}

TEST_F(CrossDocumentTest, AReferrerDiesBeforeHearingThatItsTargetWentAway) {
  const auto baseline = testing::empty_name_handles();
  {
    auto target = new_document("memory://target.sysml");
    auto referrer = new_document("memory://referrer.sysml");
    link_across(*referrer, add_new_member<Feature>(*target->root()));
    target->clear();  // the target-detached message waits in the referrer's queue
    EXPECT_EQ(referrer->use_count(), 1u);
    referrer = nullptr;  // its teardown must not send anything that names it
    target->messages().drain();
    EXPECT_EQ(target->use_count(), 1u);
  }
  EXPECT_EQ(testing::empty_name_handles(), baseline);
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
    target = nullptr;    // kept alive by the link
    referrer = nullptr;  // teardown unlinks and releases the target
  }
  EXPECT_EQ(testing::empty_name_handles(), baseline);
}

}  // namespace
}  // namespace norvex::sysml

namespace norvex::sysml {
namespace {

using DependencyEndsTest = testing::ModelTest;

std::vector<std::string> visited(const detail::TypeRelationship& relationship, int stop_after = -1) {
  std::vector<std::string> urls;
  visit_end_documents(relationship, [&](BasicDocument& d) {
    urls.emplace_back(d.url().buffer());
    return static_cast<int>(urls.size()) != stop_after;
  });
  return urls;
}

TEST_F(DependencyEndsTest, EndsLeadToTheirDocuments) {
  auto home = testing::new_document("memory://home.sysml");
  auto away = testing::new_document("memory://away.sysml");
  auto placeholders = testing::new_document("memory://placeholders.sysml");
  auto& subsetting = home->create<Subsetting>();
  testing::add_member(*home->root(), subsetting);
  auto& source = away->create<Feature>();
  auto& target = away->create<Feature>();
  subsetting.try_set(subsetting.source_end(), source);
  subsetting.try_set(subsetting.target_end(), target);
  EXPECT_EQ(visited(subsetting), (std::vector<std::string>{"memory://away.sysml", "memory://away.sysml"}));
  EXPECT_EQ(visited(subsetting, 1), (std::vector<std::string>{"memory://away.sysml"}));

  subsetting.try_set(subsetting.target_end(), placeholders->create<Feature>());
  EXPECT_EQ(visited(subsetting), (std::vector<std::string>{"memory://away.sysml"}));
  subsetting.set_owned(subsetting.target_end(), home->create<Feature>());
  subsetting.set_owned(subsetting.source_end(), home->create<Feature>());
  EXPECT_TRUE(visited(subsetting).empty());

  std::vector<Element*> ends;
  auto& typing = home->create<FeatureTyping>();
  testing::add_member(*home->root(), typing);
  typing.try_set(typing.target_end(), target);
  visit_end_elements(typing, [&](Element& e) { ends.push_back(&e); });
  EXPECT_EQ(ends, (std::vector<Element*>{&target}));

  std::vector<std::string> documents;
  home->visit_dependencies([&](BasicDocument& d) {
    documents.emplace_back(d.url().buffer());
    return true;
  });
  EXPECT_EQ(documents, (std::vector<std::string>{"memory://away.sysml"}));
  // Clearing unties the documents once the messages are through, confirmations still travelling included.
  home->clear();
  testing::settle({home.get(), away.get(), placeholders.get()});
  EXPECT_EQ(away->use_count(), 1u);
  EXPECT_EQ(placeholders->use_count(), 1u);
  EXPECT_EQ(home->use_count(), 1u);
}

TEST_F(DependencyEndsTest, AnExplicitSourceThatIsTheParentIsSkipped) {
  auto home = testing::new_document("memory://home.sysml");
  auto away = testing::new_document("memory://away.sysml");
  auto& owner = home->create<Feature>();
  auto& redefinition = home->create<Redefinition>();
  Element::take_ownership(owner, redefinition);
  redefinition.set_related_element(away->create<Feature>(), RelatedElementOptions::referencing());
  redefinition.source_end().node = &owner;
  EXPECT_EQ(visited(redefinition), (std::vector<std::string>{"memory://away.sysml"}));
  redefinition.source_end().clear();
  testing::settle({home.get(), away.get()});
  home->clear();
  testing::settle({home.get(), away.get()});
  EXPECT_EQ(away->use_count(), 1u);
  EXPECT_EQ(home->use_count(), 1u);
}

}  // namespace
}  // namespace norvex::sysml
