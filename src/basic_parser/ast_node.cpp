#include "basic_parser/ast_node.hpp"

#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "basic_parser/document.hpp"
#include "core/contract.hpp"

namespace norvex {

namespace {

constexpr std::size_t record_block_bytes =
    BackReferenceBlock::records_per_block * sizeof(BackReferenceRecord);
constexpr std::size_t back_reference_block_bytes =
    BasicDocument::back_reference_blocks_per_block * sizeof(BackReferenceBlock);

}  // namespace

BackReferenceBlock::~BackReferenceBlock() { clear_records(); }

BackReferenceRecord& BackReferenceBlock::add(const BackReferenceRecord& record) {
  void* slot;
  if (auto free = records.take_free(records_per_block)) {
    slot = static_cast<BackReferenceRecord*>(records.blocks()[*free / records_per_block]) +
           *free % records_per_block;
  } else {
    auto position =
        records.emplace_slot(records_per_block, sizeof(BackReferenceRecord), alignof(BackReferenceRecord));
    slot = static_cast<BackReferenceRecord*>(records.blocks()[position.block]) + position.item;
  }
  return *::new (slot) BackReferenceRecord{record};
}

bool BackReferenceBlock::holds(const BackReferenceRecord* record) const noexcept {
  auto block = records.find_block(record, record_block_bytes);
  if (!block) return false;
  auto base = static_cast<const BackReferenceRecord*>(records.blocks()[*block]);
  auto index = *block * records_per_block + static_cast<std::uint32_t>(record - base);
  return index < records.size(records_per_block) && !records.is_released(index);
}

void BackReferenceBlock::remove(const BackReferenceRecord* record) {
  auto block = records.find_block(record, record_block_bytes);
  std::optional<detail::GenericArenaStorage::size_type> index;
  if (block) {
    auto base = static_cast<const BackReferenceRecord*>(records.blocks()[*block]);
    index = *block * records_per_block + static_cast<std::uint32_t>(record - base);
  }
  records.vrelease(detail::GenericArenaStorage::assert_idx(index));
}

void BackReferenceBlock::clear_records() noexcept {
  auto* resource = records.resource();
  for (void* block : records.blocks())
    resource->deallocate(block, record_block_bytes, alignof(BackReferenceRecord));
  std::destroy_at(&records);
  std::construct_at(&records, resource);
}

BasicAstNode::BasicAstNode(BasicDocument& document, std::uint8_t type_id) noexcept
    : document_{&document}, type_id_{type_id} {}

BasicAstNode::~BasicAstNode() { destroy_comments(); }

void BasicAstNode::do_update_reference_link(BasicAstNode&, ReferenceMetadata, std::optional<ReferenceLink>) {}

void BasicAstNode::reset() {}

Ref<BasicDocument> BasicAstNode::document_ref() const {
  NORVEX_PRECONDITION(document_ != nullptr);
  return Ref<BasicDocument>(*document_);
}

std::optional<CstNode> BasicAstNode::cst_node() const noexcept { return tree_sitter::make_node(cst_node_); }

void BasicAstNode::set_cst_node(const CstNode& node) {
  cst_node_ = node.raw();
  if (ParseResult* parsed = document_->parse_result())
    parsed->cst_map.insert_or_assign(node.raw().id, NodeLink::node(this));
}

std::span<const AstComment> BasicAstNode::comments() const noexcept { return detail::comments_of(comments_); }

void BasicAstNode::append_comment(AstComment&& comment) {
  detail::append_comment(comments_, document_->memory_resource(), std::move(comment));
}

void BasicAstNode::destroy_comments() noexcept { detail::destroy_comments(comments_); }

BackReferenceBlock& BasicAstNode::back_references() {
  if (back_references_ != nullptr) return *back_references_;
  auto& arena = document_->back_reference_arena();
  constexpr auto per_block = BasicDocument::back_reference_blocks_per_block;
  void* slot;
  if (auto free = arena.take_free(per_block)) {
    auto* stale = static_cast<BackReferenceBlock*>(arena.blocks()[*free / per_block]) + *free % per_block;
    std::destroy_at(stale);
    slot = stale;
  } else {
    auto position = arena.emplace_slot(per_block, sizeof(BackReferenceBlock), alignof(BackReferenceBlock));
    slot = static_cast<BackReferenceBlock*>(arena.blocks()[position.block]) + position.item;
  }
  back_references_ = ::new (slot) BackReferenceBlock(this, document_->memory_resource());
  return *back_references_;
}

void BasicAstNode::release() {
  if (back_references_ != nullptr) {
    detach_target(*this);
    auto& arena = document_->back_reference_arena();
    auto index = arena.find_block(back_references_, back_reference_block_bytes);
    std::optional<detail::GenericArenaStorage::size_type> flat;
    if (index) {
      auto base = static_cast<BackReferenceBlock*>(arena.blocks()[*index]);
      flat = *index * BasicDocument::back_reference_blocks_per_block +
             static_cast<std::uint32_t>(back_references_ - base);
    }
    back_references_->clear_records();
    arena.vrelease(detail::GenericArenaStorage::assert_idx(flat));
    back_references_ = nullptr;
  }
  reset();
  parent_ = nullptr;
  std::memset(&cst_node_, 0, sizeof(cst_node_));
  destroy_comments();
}

}  // namespace norvex
