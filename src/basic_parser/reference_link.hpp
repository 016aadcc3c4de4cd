#pragma once
// Reference links: the 64-bit word a referrer keeps beside each element it references.
//
// Shape: the low three bits are the kind. Exactly 1 is `none`; 0 is a record link (the address of the
// back-reference record in the target's document); 2 pending, 3 counted, 4 untracked and 5 detached
// carry the referrer's ReferenceMetadata shifted left by 8. A referrer never writes into another
// document: link, unlink and the confirmations travel through the documents' message queues, and every
// link or message that points into another document holds one reference on it.

#include <cstdint>
#include <optional>

namespace norvex {

class BasicAstNode;
class BasicDocument;

// Identifies the reference slot inside the referrer (for a relationship end: the end and the NameID
// in the 32-bit part). Only 56 bits travel in a link.
struct ReferenceMetadata {
  std::uint32_t slot = 0;
  std::uint16_t index = 0;
  std::uint8_t extra = 0;

  constexpr std::uint64_t pack() const noexcept {
    return std::uint64_t{slot} | (std::uint64_t{index} << 32) | (std::uint64_t{extra} << 48);
  }
  static constexpr ReferenceMetadata unpack(std::uint64_t v) noexcept {
    return {static_cast<std::uint32_t>(v), static_cast<std::uint16_t>(v >> 32),
            static_cast<std::uint8_t>(v >> 48)};
  }
  friend constexpr bool operator==(ReferenceMetadata, ReferenceMetadata) = default;
};

// How a document records the references that point into it.
enum class ReferenceTracking : std::uint8_t { Records = 0, Counted = 1, Untracked = 2 };

// One tracked incoming link; a referrer in another document is kept alive by the record.
struct BackReferenceRecord {
  BasicAstNode* referrer = nullptr;
  ReferenceMetadata metadata;
  std::uint8_t referrer_type = 0xFF;
};

class ReferenceLink {
 public:
  enum class Kind : std::uint8_t {
    Record = 0,
    None = 1,
    Pending = 2,
    Counted = 3,
    Untracked = 4,
    Detached = 5
  };

  constexpr ReferenceLink() noexcept = default;
  static constexpr ReferenceLink none() noexcept { return ReferenceLink{1}; }
  static constexpr ReferenceLink from_bits(std::uint64_t bits) noexcept { return ReferenceLink{bits}; }
  static ReferenceLink record(const BackReferenceRecord* r) noexcept {
    return ReferenceLink{reinterpret_cast<std::uint64_t>(r)};
  }
  static constexpr ReferenceLink pending(ReferenceMetadata m) noexcept { return tagged(m, Kind::Pending); }
  static constexpr ReferenceLink counted(ReferenceMetadata m) noexcept { return tagged(m, Kind::Counted); }
  static constexpr ReferenceLink untracked(ReferenceMetadata m) noexcept {
    return tagged(m, Kind::Untracked);
  }
  static constexpr ReferenceLink detached(ReferenceMetadata m) noexcept { return tagged(m, Kind::Detached); }

  constexpr std::uint64_t bits() const noexcept { return bits_; }
  // Kinds 6 and 7 never occur; reading one is a broken contract.
  Kind kind() const noexcept;
  constexpr bool is_none() const noexcept { return bits_ == 1; }
  constexpr bool is_record() const noexcept { return (bits_ & 7) == 0; }
  constexpr bool is_pending() const noexcept { return (bits_ & 7) == 2; }
  constexpr bool is_counted() const noexcept { return (bits_ & 7) == 3; }
  constexpr bool is_untracked() const noexcept { return (bits_ & 7) == 4; }
  constexpr bool is_detached() const noexcept { return (bits_ & 7) == 5; }

  // The record behind a record link; empty for every other kind.
  std::optional<BackReferenceRecord*> record_address() const noexcept {
    if (!is_record() || bits_ == 0) return std::nullopt;
    return reinterpret_cast<BackReferenceRecord*>(bits_);
  }
  // The carried metadata; empty for none and for record links (see record_payload).
  std::optional<ReferenceMetadata> payload() const noexcept;
  // The same payload as a detached link (none stays none).
  ReferenceLink as_detached() const noexcept;

  friend constexpr bool operator==(ReferenceLink, ReferenceLink) = default;

 private:
  constexpr explicit ReferenceLink(std::uint64_t bits) noexcept : bits_{bits} {}
  static constexpr ReferenceLink tagged(ReferenceMetadata m, Kind k) noexcept {
    return ReferenceLink{(m.pack() << 8) | static_cast<std::uint64_t>(k)};
  }

  std::uint64_t bits_ = 1;
};

// The metadata of a record link, read only from a record that `target` still holds (else empty).
ReferenceMetadata record_payload(const BasicAstNode& target, ReferenceLink link) noexcept;

// Link the referrer (in `referrer_document`) to `target`; returns the link for the referrer's slot.
ReferenceLink link(BasicAstNode& target, BasicAstNode& referrer, ReferenceMetadata metadata,
                   BasicDocument& referrer_document);
// The same without a back-reference record (the target only counts the referring document).
ReferenceLink link_counted(BasicAstNode& target, ReferenceMetadata metadata,
                           BasicDocument& referrer_document);
// Undo the link stored in `slot` and rewrite it in its detached form.
void unlink(BasicAstNode& target, BasicDocument& referrer_document, ReferenceLink& slot);
// Tell every referrer of `target` that it is gone and drop its records.
void detach_target(BasicAstNode& target);
// The referrer side of a confirmation or of a vanished target; `incoming` must hold a value.
void apply_link(BasicAstNode& target, ReferenceLink& slot, std::optional<ReferenceLink> incoming,
                BasicDocument& referrer_document);

}  // namespace norvex
