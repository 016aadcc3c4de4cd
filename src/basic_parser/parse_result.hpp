#pragma once
// The parse result of a document: the syntax tree, the references written in the source with their
// name segments, the syntax-error nodes and the map from syntax nodes to what was built from them.
// Everything is allocated from the document's memory resource; ids are dense 32-bit indexes.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <unordered_map>
#include <vector>

#include "basic_parser/reference_link.hpp"
#include "core/string_id.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex {

class BasicAstNode;

using ReferenceID = std::uint32_t;
using ReferenceSegmentID = std::uint32_t;

// One reference written in the source, resolved as a whole to `target`.
struct Reference {
  BasicAstNode* target = nullptr;
  // 1 when a target is set; a target in another document keeps that document alive by one reference.
  std::uint8_t target_set = 0;
  BasicAstNode* scope = nullptr;
  std::uint32_t first_segment = 0;
  std::uint32_t end_segment = 0;
  std::uint8_t scope_type = 0;
  std::uint8_t kind = 0;
  std::uint32_t field = 0;
  std::uint8_t flags = 0;
  TSNode node{};
  void* owned = nullptr;
  ReferenceMetadata metadata;
};

// One name segment of a reference, resolved to `target` through `link`.
struct ReferenceSegment {
  BasicAstNode* target = nullptr;
  ReferenceLink link = ReferenceLink::none();
  StringID name;
  TSNode node{};
  ReferenceID reference = 0;
};

// What a syntax node maps to: a model node (kind 0, its address), a reference (kind 1) or a reference
// segment (kind 2), the id shifted left by three.
class NodeLink {
 public:
  enum class Kind : std::uint8_t { Node = 0, Reference = 1, Segment = 2 };

  static NodeLink node(const BasicAstNode* n) noexcept {
    return NodeLink{reinterpret_cast<std::uint64_t>(n)};
  }
  static NodeLink reference(ReferenceID id) noexcept { return NodeLink{(std::uint64_t{id} << 3) | 1}; }
  static NodeLink segment(ReferenceSegmentID id) noexcept { return NodeLink{(std::uint64_t{id} << 3) | 2}; }

  Kind kind() const noexcept { return static_cast<Kind>(bits_ & 7); }
  BasicAstNode* as_node() const noexcept {
    return kind() == Kind::Node ? reinterpret_cast<BasicAstNode*>(bits_) : nullptr;
  }
  std::uint32_t id() const noexcept { return static_cast<std::uint32_t>(bits_ >> 3); }
  friend bool operator==(NodeLink, NodeLink) = default;

 private:
  explicit NodeLink(std::uint64_t bits) noexcept : bits_{bits} {}
  std::uint64_t bits_;
};

struct ParseResult {
  explicit ParseResult(std::pmr::memory_resource* resource)
      : references{resource}, segments{resource}, error_nodes{resource}, cst_map{resource} {}

  std::optional<tree_sitter::Tree> tree;
  std::pmr::vector<Reference> references;
  std::pmr::vector<ReferenceSegment> segments;
  std::pmr::vector<TSNode> error_nodes;
  std::pmr::unordered_map<const void*, NodeLink> cst_map;
  std::uint32_t source_version = 0;
};

}  // namespace norvex
