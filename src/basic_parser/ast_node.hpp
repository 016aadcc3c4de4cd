#pragma once
// BasicAstNode: the language-independent root of every model node.
//
// Shape: a node lives in a pool slot of its document and is never allocated or freed on its own. It
// holds its parent (the owning node), its document, seven flag bytes that the element classes split
// into fields, its one-byte metaclass identifier, the block of back-references that other nodes hold
// to it (created on first tracked link), the concrete-syntax node it was built from and the comments
// attached to it. `release` returns a node to a blank state when its slot is released.

#include <array>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>

#include "basic_parser/comments.hpp"
#include "basic_parser/reference_link.hpp"
#include "basic_parser/visitor.hpp"
#include "core/arena.hpp"
#include "core/intrusive_refcount.hpp"
#include "core/string_id.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex {

// The tracked incoming links of one node; records live in a per-node arena on the document's resource.
struct BackReferenceBlock {
  static constexpr std::uint32_t records_per_block = 16;

  BasicAstNode* owner;
  detail::GenericArenaStorage records;

  explicit BackReferenceBlock(BasicAstNode* node, std::pmr::memory_resource* resource)
      : owner{node}, records{resource} {}
  ~BackReferenceBlock();
  BackReferenceBlock(const BackReferenceBlock&) = delete;
  BackReferenceBlock& operator=(const BackReferenceBlock&) = delete;

  BackReferenceRecord& add(const BackReferenceRecord& record);
  // Whether the record is a live record of this block.
  bool holds(const BackReferenceRecord* record) const noexcept;
  // Frees a record slot; a record of another block is a broken contract of the arena.
  void remove(const BackReferenceRecord* record);
  // Frees every record and returns the record blocks to the resource.
  void clear_records() noexcept;

  template <class F>
  void for_each(F&& f) {
    for (auto it = records.items(records_per_block); it != std::default_sentinel; ++it)
      f(*(static_cast<BackReferenceRecord*>(it.block().get()) + it.item()));
  }
};

class BasicDocument;

class BasicAstNode {
 public:
  BasicAstNode(BasicDocument& document, std::uint8_t type_id) noexcept;
  BasicAstNode(const BasicAstNode&) = delete;
  BasicAstNode& operator=(const BasicAstNode&) = delete;
  // Nodes are destroyed in place by their pools; the destructor frees the comment store only.
  virtual ~BasicAstNode();

  virtual VisitAction do_visit(AstNodeVisitor<BasicAstNode>& visitor) const = 0;
  // Called by the reference layer on a referrer whose target changed its link (engaged) or went away.
  virtual void do_update_reference_link(BasicAstNode& target, ReferenceMetadata metadata,
                                        std::optional<ReferenceLink> link);
  virtual void reset();

  BasicAstNode* parent() const noexcept { return parent_; }
  BasicDocument* document() const noexcept { return document_; }
  // One more counted reference on the owning document.
  Ref<BasicDocument> document_ref() const;
  std::uint8_t raw_type_id() const noexcept { return type_id_; }

  std::optional<CstNode> cst_node() const noexcept;
  // Stores the syntax node and, once the document is parsed, maps the node to this one in its parse result.
  void set_cst_node(const CstNode& node);

  std::span<const AstComment> comments() const noexcept;
  std::size_t comment_capacity() const noexcept { return comments_ != nullptr ? comments_->capacity : 0; }
  // Moves the comment into the node's store; the source record's text is left empty.
  void append_comment(AstComment&& comment);

  // The node's back-reference block, created on first use in the document's arena.
  BackReferenceBlock& back_references();
  BackReferenceBlock* back_reference_block() const noexcept { return back_references_; }
  void drop_back_reference_block() noexcept { back_references_ = nullptr; }

  // Returns the node to a blank state: referrers are told it is gone, `reset` runs, the parent and
  // syntax node are cleared and the comments destroyed.
  void release();

 protected:
  void set_parent_node(BasicAstNode* parent) noexcept { parent_ = parent; }
  std::array<std::uint8_t, 7>& node_flags() noexcept { return flags_; }
  const std::array<std::uint8_t, 7>& node_flags() const noexcept { return flags_; }

 private:
  void destroy_comments() noexcept;

  BasicAstNode* parent_ = nullptr;
  BasicDocument* document_;
  std::array<std::uint8_t, 7> flags_{};
  std::uint8_t type_id_;
  BackReferenceBlock* back_references_ = nullptr;
  TSNode cst_node_{};  // the null node (identity pointer null) when there is none
  CommentStore* comments_ = nullptr;
};

}  // namespace norvex
