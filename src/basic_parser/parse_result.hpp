#pragma once
// The parse result of a document: the syntax tree, the references written in the source with their
// name segments, the syntax-error nodes and the map from syntax nodes to what was built from them.
// Everything is allocated from the document's memory resource; ids are dense 32-bit indexes.

#include <boost/container_hash/hash.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "basic_parser/comments.hpp"
#include "basic_parser/reference_link.hpp"
#include "core/string_id.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex {

class BasicAstNode;

// The index of a reference in its document's reference table; its text is "Reference#<index>".
struct ReferenceID {
  std::uint32_t raw = 0;
  friend constexpr auto operator<=>(ReferenceID, ReferenceID) = default;
};

// The index of a name segment in its document's segment table.
struct ReferenceSegmentID {
  std::uint32_t raw = 0;
  friend constexpr auto operator<=>(ReferenceSegmentID, ReferenceSegmentID) = default;
};

// How far linking got with a reference: not attempted yet, resolved to the element that the
// application produced, or failed at a segment (the last one when the application failed, 0 for a
// reference without segments).
struct ReferenceNotAttempted {
  friend constexpr bool operator==(ReferenceNotAttempted, ReferenceNotAttempted) = default;
};
struct ReferenceResolved {
  // A target in another document keeps that document alive by one reference.
  BasicAstNode* target = nullptr;
  friend constexpr bool operator==(ReferenceResolved, ReferenceResolved) = default;
};
struct ReferenceFailed {
  ReferenceSegmentID segment;
  friend constexpr bool operator==(ReferenceFailed, ReferenceFailed) = default;
};
using ReferenceState = std::variant<ReferenceNotAttempted, ReferenceResolved, ReferenceFailed>;

// The outcome of the last successful application of a reference to its relationship: the end that
// received the element, whether the source named it by its declared name (0 when by its short name),
// and a zero byte. All zero before the first application; kept across resets.
struct ReferenceApplication {
  std::uint8_t result = 0;
  std::uint8_t declared_name = 0;
  std::uint8_t reserved = 0;
  friend constexpr bool operator==(ReferenceApplication, ReferenceApplication) = default;
};

// One reference written in the source, resolved segment by segment and then applied to `scope`.
struct Reference {
  ReferenceState state;
  // The relationship that holds the reference.
  BasicAstNode* scope = nullptr;
  std::uint32_t first_segment = 0;
  std::uint32_t end_segment = 0;
  std::uint8_t scope_type = 0;
  std::uint8_t kind = 0;
  // The reference node's field in its parent: the field id in the low 16 bits, bit 16 when engaged.
  std::uint32_t field = 0;
  // True when the scope was derived across a syntax error.
  std::uint8_t flags = 0;
  TSNode node{};
  // The notes attached to the reference, released with the record.
  CommentStore* comments = nullptr;
  // Set by the builder: the end that the resolved element fills, the name form, and in `extra` bit 0
  // the global flag (the name is looked up among the top-level names only).
  ReferenceMetadata metadata;
  ReferenceApplication application;

  bool not_attempted() const noexcept { return std::holds_alternative<ReferenceNotAttempted>(state); }
  // The applied element of a resolved reference, else null.
  BasicAstNode* target() const noexcept {
    const auto* resolved = std::get_if<ReferenceResolved>(&state);
    return resolved != nullptr ? resolved->target : nullptr;
  }
};

// One name segment of a reference, resolved to `target` through `link`.
struct ReferenceSegment {
  BasicAstNode* target = nullptr;
  ReferenceLink link = ReferenceLink::none();
  StringID name;
  TSNode node{};
  ReferenceID reference;
};

// What a syntax node maps to: a model node (kind 0, its address), a reference (kind 1) or a reference
// segment (kind 2), the id shifted left by three.
class NodeLink {
 public:
  enum class Kind : std::uint8_t { Node = 0, Reference = 1, Segment = 2 };

  static NodeLink node(const BasicAstNode* n) noexcept {
    return NodeLink{reinterpret_cast<std::uint64_t>(n)};
  }
  static NodeLink reference(ReferenceID id) noexcept { return NodeLink{(std::uint64_t{id.raw} << 3) | 1}; }
  static NodeLink segment(ReferenceSegmentID id) noexcept {
    return NodeLink{(std::uint64_t{id.raw} << 3) | 2};
  }

  Kind kind() const noexcept { return static_cast<Kind>(bits_ & 7); }
  BasicAstNode* as_node() const noexcept {
    return kind() == Kind::Node ? reinterpret_cast<BasicAstNode*>(bits_) : nullptr;
  }
  std::uint32_t id() const noexcept { return static_cast<std::uint32_t>(bits_ >> 3); }
  std::optional<ReferenceID> reference_id() const noexcept {
    return kind() == Kind::Reference ? std::optional(ReferenceID{id()}) : std::nullopt;
  }
  std::optional<ReferenceSegmentID> segment_id() const noexcept {
    return kind() == Kind::Segment ? std::optional(ReferenceSegmentID{id()}) : std::nullopt;
  }
  friend bool operator==(NodeLink, NodeLink) = default;

 private:
  explicit NodeLink(std::uint64_t bits) noexcept : bits_{bits} {}
  std::uint64_t bits_;
};

struct ParseResult {
  explicit ParseResult(std::pmr::memory_resource* resource)
      : references{resource}, segments{resource}, error_nodes{resource}, cst_map{resource} {}
  ParseResult(const ParseResult&) = delete;
  ParseResult& operator=(const ParseResult&) = delete;
  ~ParseResult() { clear(); }

  // Empties every table, keeping its storage, and releases the notes of the references.
  void clear() noexcept {
    cst_map.clear();
    for (Reference& reference : references) detail::destroy_comments(reference.comments);
    references.clear();
    segments.clear();
    error_nodes.clear();
  }

  std::optional<tree_sitter::Tree> tree;
  std::pmr::vector<Reference> references;
  std::pmr::vector<ReferenceSegment> segments;
  std::pmr::vector<TSNode> error_nodes;
  // Open addressing: a document has an entry for almost every syntax node it built from, and a node-based
  // map adds a node link and a bucket to each 16-byte entry.
  boost::unordered_flat_map<const void*, NodeLink, boost::hash<const void*>, std::equal_to<>,
                            std::pmr::polymorphic_allocator<std::pair<const void* const, NodeLink>>>
      cst_map;
  std::uint32_t source_version = 0;
};

}  // namespace norvex

template <>
struct fmt::formatter<norvex::ReferenceID> : fmt::formatter<std::uint32_t> {
  auto format(norvex::ReferenceID id, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "Reference#{}", id.raw);
  }
};
