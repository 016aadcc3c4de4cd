#include "basic_parser/reference_link.hpp"

#include "basic_parser/document.hpp"
#include "core/contract.hpp"

namespace norvex {

ReferenceLink::Kind ReferenceLink::kind() const noexcept {
  auto tag = static_cast<std::uint8_t>(bits_ & 7);
  if (bits_ == 1) return Kind::None;
  NORVEX_PRECONDITION(tag != 1 && tag < 6, "Invalid reference link kind {}", tag);
  return static_cast<Kind>(tag);
}

std::optional<ReferenceMetadata> ReferenceLink::payload() const noexcept {
  if (is_none() || is_record()) return std::nullopt;
  return ReferenceMetadata::unpack(bits_ >> 8);
}

ReferenceLink ReferenceLink::as_detached() const noexcept {
  if (is_none()) return *this;
  return detached(payload().value_or(ReferenceMetadata{}));
}

namespace {

Ref<BasicDocument> share(BasicDocument& document) { return Ref<BasicDocument>(document); }

// Removes a record from its target's block; the record's reference on a referrer in another document
// goes with it.
void remove_record(BasicAstNode& target, BackReferenceRecord* record) {
  auto* block = target.back_reference_block();
  if (record == nullptr || block == nullptr || !block->holds(record)) return;
  BasicDocument* referrer_document = record->referrer != nullptr ? record->referrer->document() : nullptr;
  block->remove(record);
  if (referrer_document != nullptr && referrer_document != target.document())
    release_document_reference(referrer_document);
}

}  // namespace

ReferenceMetadata record_payload(const BasicAstNode& target, ReferenceLink link) noexcept {
  auto record = link.record_address();
  auto* block = target.back_reference_block();
  if (!record || block == nullptr || !block->holds(*record)) return {};
  return (*record)->metadata;
}

ReferenceLink link(BasicAstNode& target, BasicAstNode& referrer, ReferenceMetadata metadata,
                   BasicDocument& referrer_document) {
  BasicDocument& target_document = *target.document();
  auto tracking = target_document.reference_tracking();
  if (&target_document == &referrer_document) {
    switch (tracking) {
      case ReferenceTracking::Records:
        return ReferenceLink::record(
            &target.back_references().add(BackReferenceRecord{&referrer, metadata, referrer.raw_type_id()}));
      case ReferenceTracking::Counted:
        return ReferenceLink::counted(metadata);
      case ReferenceTracking::Untracked:
        return ReferenceLink::untracked(metadata);
    }
  }
  target_document.inc_ref();  // the link keeps the target document alive
  if (tracking == ReferenceTracking::Untracked) return ReferenceLink::untracked(metadata);
  bool records = tracking == ReferenceTracking::Records;
  target_document.messages().push(
      messages::LinkRequest{records ? &referrer : nullptr, &target, share(referrer_document), metadata,
                            records ? referrer.raw_type_id() : std::uint8_t{0xFF}});
  return records ? ReferenceLink::pending(metadata) : ReferenceLink::counted(metadata);
}

ReferenceLink link_counted(BasicAstNode& target, ReferenceMetadata metadata,
                           BasicDocument& referrer_document) {
  BasicDocument& target_document = *target.document();
  auto tracking = target_document.reference_tracking();
  if (&target_document == &referrer_document)
    return tracking == ReferenceTracking::Untracked ? ReferenceLink::untracked(metadata)
                                                    : ReferenceLink::counted(metadata);
  target_document.inc_ref();
  if (tracking == ReferenceTracking::Untracked) return ReferenceLink::untracked(metadata);
  target_document.messages().push(
      messages::LinkRequest{nullptr, &target, share(referrer_document), metadata, std::uint8_t{0xFF}});
  return ReferenceLink::counted(metadata);
}

void unlink(BasicAstNode& target, BasicDocument& referrer_document, ReferenceLink& slot) {
  if (slot.is_detached()) return;
  BasicDocument& target_document = *target.document();
  bool cross = &target_document != &referrer_document;
  // The payload of a record link is read before the record goes, and only from a record that the
  // target still holds: a record dropped by the target's detach may already be freed.
  ReferenceLink detached =
      slot.is_record() ? ReferenceLink::detached(record_payload(target, slot)) : slot.as_detached();
  switch (slot.kind()) {
    case ReferenceLink::Kind::None:
      return;
    case ReferenceLink::Kind::Untracked:
    case ReferenceLink::Kind::Pending:
      break;
    case ReferenceLink::Kind::Counted:
      if (cross) target_document.messages().push(messages::Uncount{&referrer_document});
      break;
    case ReferenceLink::Kind::Record:
      // A live record of another document holds the referrer's document; a referrer that is being
      // destroyed therefore has no live record left to drop, and must not be named by a message.
      if (cross && referrer_document.use_count() != 0)
        target_document.messages().push(messages::DropRecord{&target, share(referrer_document), slot});
      else if (!cross)
        remove_record(target, *slot.record_address());
      break;
    case ReferenceLink::Kind::Detached:
      return;
  }
  slot = detached;
  if (cross) release_document_reference(&target_document);
}

void detach_target(BasicAstNode& target) {
  auto* block = target.back_reference_block();
  if (block == nullptr) return;
  BasicDocument& target_document = *target.document();
  block->for_each([&](BackReferenceRecord& record) {
    BasicDocument* referrer_document = record.referrer != nullptr ? record.referrer->document() : nullptr;
    if (referrer_document == nullptr || referrer_document == &target_document) return;
    referrer_document->messages().push(
        messages::TargetDetached{record.referrer, &target, share(target_document), record.metadata});
    target_document.uncount_incoming(*referrer_document);
    release_document_reference(referrer_document);
  });
  block->clear_records();
}

void apply_link(BasicAstNode& target, ReferenceLink& slot, std::optional<ReferenceLink> incoming,
                BasicDocument& referrer_document) {
  NORVEX_PRECONDITION(incoming.has_value());
  BasicDocument& target_document = *target.document();
  ReferenceLink current = slot;
  if (current.is_pending()) {
    slot = *incoming;
    return;
  }
  if (incoming->is_record() || incoming->is_counted()) {
    target_document.messages().push(messages::DropRecord{&target, share(referrer_document), *incoming});
    return;
  }
  if (current.is_record())
    target_document.messages().push(messages::DropRecord{&target, share(referrer_document), current});
  if (incoming->is_untracked() || incoming->is_detached()) slot = *incoming;
}

}  // namespace norvex
