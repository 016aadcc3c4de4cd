#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "basic_parser/document.hpp"
#include "testing/contract_capture.hpp"

namespace norvex {
namespace {

using norvex::testing::ContractCapture;
using norvex::testing::expect_contract_failure;

struct Update {
  BasicAstNode* target;
  ReferenceMetadata metadata;
  std::optional<ReferenceLink> link;
};

// A node with one reference slot, which applies confirmations the way the element classes do.
class TestNode final : public BasicAstNode {
 public:
  using BasicAstNode::BasicAstNode;

  VisitAction do_visit(AstNodeVisitor<BasicAstNode>&) const override { return VisitAction::Continue; }
  void do_update_reference_link(BasicAstNode& target, ReferenceMetadata metadata,
                                std::optional<ReferenceLink> incoming) override {
    updates.push_back({&target, metadata, incoming});
    if (incoming) {
      apply_link(target, slot, incoming, *document());
      return;
    }
    // The target is gone: a live link into another document held a reference on it.
    if (!slot.is_none() && !slot.is_detached() && target.document() != document())
      release_document_reference(target.document());
    slot = ReferenceLink::none();
  }
  void reset() override {
    ++resets;
    if (on_reset) on_reset();
  }

  ReferenceLink slot = ReferenceLink::none();
  std::vector<Update> updates;
  int resets = 0;
  std::function<void()> on_reset;
};

class TestDocument final : public BasicDocument {
 public:
  using BasicDocument::BasicDocument;
  ~TestDocument() override {
    detach_references();
    nodes.clear();
    destroy_nodes();
  }

  const std::type_info& model_type() const noexcept override { return typeid(TestDocument); }
  void clear() override {
    ++clears;
    pending_at_clear = !messages().empty();
  }

  TestNode& node(std::uint8_t type = 7) {
    nodes.push_back(std::make_unique<TestNode>(*this, type));
    return *nodes.back();
  }

  std::vector<std::unique_ptr<TestNode>> nodes;
  int clears = 0;
  bool pending_at_clear = false;
};

Ref<TestDocument> document(ReferenceTracking tracking, std::string_view url = "memory://a.kerml") {
  DocumentOptions options;
  options.url = boost::urls::url(url);
  options.language = StringID("kerml");
  options.reference_tracking = tracking;
  return make_ref<TestDocument>(std::move(options));
}

std::size_t record_count(BasicAstNode& node) {
  std::size_t n = 0;
  if (auto* block = node.back_reference_block()) block->for_each([&](BackReferenceRecord&) { ++n; });
  return n;
}

constexpr ReferenceMetadata meta{0x0102, 3, 4};

TEST(ReferenceLinkValue, Encodings) {
  EXPECT_EQ(ReferenceLink::none().bits(), 1u);
  EXPECT_TRUE(ReferenceLink{}.is_none());
  const std::tuple<ReferenceLink, std::uint64_t, ReferenceLink::Kind> cases[] = {
      {ReferenceLink::pending(meta), 2, ReferenceLink::Kind::Pending},
      {ReferenceLink::counted(meta), 3, ReferenceLink::Kind::Counted},
      {ReferenceLink::untracked(meta), 4, ReferenceLink::Kind::Untracked},
      {ReferenceLink::detached(meta), 5, ReferenceLink::Kind::Detached}};
  for (auto [link, tag, kind] : cases) {
    EXPECT_EQ(link.bits() & 0xFF, tag);
    EXPECT_EQ(link.bits() >> 8, meta.pack());
    EXPECT_EQ(link.kind(), kind);
    EXPECT_EQ(link.payload(), meta);
    EXPECT_EQ(link.as_detached(), ReferenceLink::detached(meta));
    EXPECT_FALSE(link.record_address().has_value());
  }
  ReferenceMetadata widest{0xFFFFFFFF, 0xFFFF, 0xFF};
  EXPECT_EQ(ReferenceLink::counted(widest).payload(), widest);
  EXPECT_EQ(ReferenceLink::none().payload(), std::nullopt);
  EXPECT_EQ(ReferenceLink::none().as_detached(), ReferenceLink::none());
  BackReferenceRecord record;
  auto link = ReferenceLink::record(&record);
  EXPECT_TRUE(link.is_record());
  EXPECT_EQ(link.kind(), ReferenceLink::Kind::Record);
  EXPECT_EQ(link.record_address(), &record);
}

TEST(DocumentIds, GeneratorsCountIndependently) {
  auto d0 = make_document_id();
  auto l0 = make_library_id();
  auto d1 = make_document_id();
  auto d2 = make_document_id();
  auto l1 = make_library_id();
  EXPECT_EQ(d1.value, d0.value + 1);
  EXPECT_EQ(d2.value, d0.value + 2);
  EXPECT_EQ(l1.value, l0.value + 1);
  EXPECT_LT(d0, d1);
}

using ReferenceLinks = ContractCapture;

TEST_F(ReferenceLinks, SameDocumentLinksFollowTheTrackingMode) {
  auto records = document(ReferenceTracking::Records);
  auto& target = records->node();
  auto& referrer = records->node(9);
  auto count = records->use_count();
  ReferenceLink link = norvex::link(target, referrer, meta, *records);
  ASSERT_TRUE(link.is_record());
  auto* record = *link.record_address();
  EXPECT_EQ(record->referrer, &referrer);
  EXPECT_EQ(record->metadata, meta);
  EXPECT_EQ(record->referrer_type, 9);
  EXPECT_EQ(records->use_count(), count);
  unlink(target, *records, link);
  EXPECT_EQ(link, ReferenceLink::detached(meta));
  EXPECT_EQ(record_count(target), 0u);

  auto counted = document(ReferenceTracking::Counted);
  EXPECT_EQ(norvex::link(counted->node(), referrer, meta, *counted), ReferenceLink::counted(meta));
  auto untracked = document(ReferenceTracking::Untracked);
  auto untracked_count = untracked->use_count();
  EXPECT_EQ(norvex::link(untracked->node(), referrer, meta, *untracked), ReferenceLink::untracked(meta));
  EXPECT_EQ(untracked->use_count(), untracked_count);
  EXPECT_TRUE(untracked->messages().empty());
}

TEST_F(ReferenceLinks, CrossDocumentUntrackedLinksOnlyHoldTheTarget) {
  auto target_doc = document(ReferenceTracking::Untracked, "memory://t.kerml");
  auto referrer_doc = document(ReferenceTracking::Records, "memory://r.kerml");
  auto& target = target_doc->node();
  auto& referrer = referrer_doc->node();
  auto before = target_doc->use_count();
  referrer.slot = norvex::link(target, referrer, meta, *referrer_doc);
  EXPECT_EQ(referrer.slot, ReferenceLink::untracked(meta));
  EXPECT_EQ(target_doc->use_count(), before + 1);
  EXPECT_TRUE(target_doc->messages().empty());
  unlink(target, *referrer_doc, referrer.slot);
  EXPECT_EQ(target_doc->use_count(), before);
  EXPECT_EQ(referrer.slot, ReferenceLink::detached(meta));
}

TEST_F(ReferenceLinks, CrossDocumentRecordsAreConfirmed) {
  auto target_doc = document(ReferenceTracking::Records, "memory://t.kerml");
  auto referrer_doc = document(ReferenceTracking::Records, "memory://r.kerml");
  auto& target = target_doc->node();
  auto& referrer = referrer_doc->node(12);
  auto referrer_count = referrer_doc->use_count();
  referrer.slot = norvex::link(target, referrer, meta, *referrer_doc);
  EXPECT_EQ(referrer.slot, ReferenceLink::pending(meta));
  EXPECT_EQ(referrer_doc->use_count(), referrer_count + 1);  // the request holds the referrer

  EXPECT_EQ(target_doc->messages().drain(), 1u);
  EXPECT_EQ(record_count(target), 1u);
  EXPECT_EQ(target_doc->incoming_references(*referrer_doc), 1u);
  EXPECT_EQ(referrer_doc->use_count(), referrer_count + 1);  // now held by the record

  EXPECT_EQ(referrer_doc->messages().drain(), 1u);
  ASSERT_EQ(referrer.updates.size(), 1u);
  EXPECT_EQ(referrer.updates[0].target, &target);
  EXPECT_EQ(referrer.updates[0].metadata, meta);
  EXPECT_TRUE(referrer.slot.is_record());
  auto* record = *referrer.slot.record_address();
  EXPECT_EQ(record->referrer_type, 12);

  auto target_count = target_doc->use_count();
  unlink(target, *referrer_doc, referrer.slot);
  EXPECT_EQ(referrer.slot, ReferenceLink::detached(meta));
  EXPECT_EQ(target_doc->use_count(), target_count - 1);
  target_doc->messages().drain();
  EXPECT_EQ(record_count(target), 0u);
  EXPECT_FALSE(target_doc->has_incoming_references(*referrer_doc));
  EXPECT_EQ(referrer_doc->use_count(), referrer_count);
}

TEST_F(ReferenceLinks, ALateConfirmationIsSentBack) {
  auto target_doc = document(ReferenceTracking::Records, "memory://t.kerml");
  auto referrer_doc = document(ReferenceTracking::Records, "memory://r.kerml");
  auto& target = target_doc->node();
  auto& referrer = referrer_doc->node();
  auto referrer_count = referrer_doc->use_count();
  referrer.slot = norvex::link(target, referrer, meta, *referrer_doc);
  target_doc->messages().drain();
  unlink(target, *referrer_doc, referrer.slot);  // still pending here: nothing is sent
  EXPECT_TRUE(target_doc->messages().empty());
  referrer_doc->messages().drain();  // the confirmation arrives for a detached slot
  EXPECT_EQ(referrer.slot, ReferenceLink::detached(meta));
  EXPECT_FALSE(target_doc->messages().empty());
  target_doc->messages().drain();
  EXPECT_EQ(record_count(target), 0u);
  EXPECT_FALSE(target_doc->has_incoming_references(*referrer_doc));
  EXPECT_EQ(referrer_doc->use_count(), referrer_count);
}

TEST_F(ReferenceLinks, UnlinkingAPendingLinkReleasesTheTarget) {
  auto target_doc = document(ReferenceTracking::Counted, "memory://t.kerml");
  auto referrer_doc = document(ReferenceTracking::Records, "memory://r.kerml");
  auto& target = target_doc->node();
  auto before = target_doc->use_count();
  ReferenceLink slot = ReferenceLink::pending(meta);
  target_doc->inc_ref();  // what the link took
  unlink(target, *referrer_doc, slot);
  EXPECT_EQ(target_doc->use_count(), before);
  EXPECT_TRUE(target_doc->messages().empty());

  ReferenceLink counted = link_counted(target, meta, *referrer_doc);
  EXPECT_EQ(counted, ReferenceLink::counted(meta));
  target_doc->messages().drain();
  EXPECT_EQ(target_doc->incoming_references(*referrer_doc), 1u);
  unlink(target, *referrer_doc, counted);
  target_doc->messages().drain();
  EXPECT_FALSE(target_doc->has_incoming_references(*referrer_doc));
  EXPECT_EQ(target_doc->use_count(), before);
}

TEST_F(ReferenceLinks, DetachedTargetsTellEveryReferrer) {
  auto target_doc = document(ReferenceTracking::Records, "memory://t.kerml");
  auto first = document(ReferenceTracking::Records, "memory://1.kerml");
  auto second = document(ReferenceTracking::Records, "memory://2.kerml");
  auto& target = target_doc->node();
  std::vector<TestNode*> referrers{&first->node(), &first->node(), &second->node()};
  for (TestNode* r : referrers) r->slot = norvex::link(target, *r, meta, *r->document());
  auto& local = target_doc->node();
  local.slot = norvex::link(target, local, meta, *target_doc);
  target_doc->messages().drain();
  first->messages().drain();
  second->messages().drain();
  EXPECT_EQ(record_count(target), 4u);
  EXPECT_EQ(target_doc->incoming_references(*first), 2u);

  target_doc->reset();
  EXPECT_EQ(target_doc->clears, 1);
  EXPECT_FALSE(target_doc->has_incoming_references(*first));
  EXPECT_FALSE(target_doc->has_incoming_references(*second));
  EXPECT_EQ(target.back_reference_block(), nullptr);
  EXPECT_EQ(first->messages().drain(), 2u);
  EXPECT_EQ(second->messages().drain(), 1u);
  for (TestNode* r : referrers) {
    ASSERT_EQ(r->updates.size(), 2u);
    EXPECT_EQ(r->updates[1].link, std::nullopt);
    EXPECT_TRUE(r->slot.is_none());
  }
  EXPECT_TRUE(local.updates.empty());
}

TEST_F(ReferenceLinks, ReleasingANodeNotifiesBeforeItsReset) {
  auto target_doc = document(ReferenceTracking::Records, "memory://t.kerml");
  auto referrer_doc = document(ReferenceTracking::Records, "memory://r.kerml");
  auto& target = target_doc->node();
  auto& referrer = referrer_doc->node();
  referrer.slot = norvex::link(target, referrer, meta, *referrer_doc);
  target_doc->messages().drain();
  bool notified_first = false;
  target.on_reset = [&] { notified_first = !referrer_doc->messages().empty(); };
  referrer_doc->messages().drain();
  target.release();
  EXPECT_EQ(target.resets, 1);
  EXPECT_TRUE(notified_first);
  EXPECT_EQ(target.back_reference_block(), nullptr);
  referrer_doc->messages().drain();
  EXPECT_TRUE(referrer.slot.is_none());
}

TEST_F(ReferenceLinks, DrainStopsAfterElevenMessagesWhenAsked) {
  auto target_doc = document(ReferenceTracking::Counted, "memory://t.kerml");
  auto referrer_doc = document(ReferenceTracking::Records, "memory://r.kerml");
  auto& target = target_doc->node();
  for (int i = 0; i < 30; ++i) (void)link_counted(target, meta, *referrer_doc);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(target_doc->messages().drain(stop.get_token()), 11u);
  EXPECT_EQ(target_doc->messages().drain(stop.get_token()), 11u);
  EXPECT_EQ(target_doc->messages().drain(), 8u);
  EXPECT_EQ(target_doc->incoming_references(*referrer_doc), 30u);
  for (int i = 0; i < 30; ++i) target_doc->dec_ref();  // the links' references
}

TEST_F(ReferenceLinks, ManyProducersOneConsumer) {
  auto target_doc = document(ReferenceTracking::Counted, "memory://t.kerml");
  std::vector<Ref<TestDocument>> referrers;
  for (int i = 0; i < 4; ++i) referrers.push_back(document(ReferenceTracking::Records, "memory://r.kerml"));
  auto& target = target_doc->node();
  constexpr int per_thread = 5000;
  std::atomic<int> running{static_cast<int>(referrers.size())};
  std::vector<std::thread> producers;
  for (auto& r : referrers)
    producers.emplace_back([&, doc = r.get()] {
      for (int i = 0; i < per_thread; ++i) (void)link_counted(target, meta, *doc);
      running.fetch_sub(1);
    });
  std::size_t processed = 0;
  while (running.load() > 0) processed += target_doc->messages().drain();
  for (auto& t : producers) t.join();
  processed += target_doc->messages().drain();
  EXPECT_EQ(processed, referrers.size() * per_thread);
  for (auto& r : referrers) EXPECT_EQ(target_doc->incoming_references(*r), std::uint64_t{per_thread});
  for (std::size_t i = 0; i < referrers.size() * per_thread; ++i) target_doc->dec_ref();
}

TEST_F(ReferenceLinks, AnEmptyMessageIsABrokenContract) {
  auto doc = document(ReferenceTracking::Records);
  doc->messages().push(Message{});
  auto failure = expect_contract_failure([&] { doc->messages().drain(); });
  EXPECT_EQ(failure.message, "Found an empty message in the message queue!");
}

TEST_F(ReferenceLinks, ResetProcessesPendingMessagesFirst) {
  auto target_doc = document(ReferenceTracking::Counted, "memory://t.kerml");
  auto referrer_doc = document(ReferenceTracking::Records, "memory://r.kerml");
  (void)link_counted(target_doc->node(), meta, *referrer_doc);
  target_doc->reset();
  EXPECT_FALSE(target_doc->pending_at_clear);
  EXPECT_EQ(target_doc->incoming_references(*referrer_doc), 1u);
  target_doc->dec_ref();
}

TEST_F(ReferenceLinks, PendingMessagesAreDiscardedWithTheirReferences) {
  auto target_doc = document(ReferenceTracking::Records, "memory://t.kerml");
  auto referrer_doc = document(ReferenceTracking::Records, "memory://r.kerml");
  auto before = referrer_doc->use_count();
  auto& referrer = referrer_doc->node();
  referrer.slot = norvex::link(target_doc->node(), referrer, meta, *referrer_doc);
  EXPECT_EQ(referrer_doc->use_count(), before + 1);
  target_doc->messages().discard();
  EXPECT_EQ(referrer_doc->use_count(), before);
  target_doc->dec_ref();
}

}  // namespace
}  // namespace norvex
