#include "basic_parser/document.hpp"

#include <memory>

#include "core/contract.hpp"
#include "core/hash.hpp"

namespace norvex {

namespace {
constexpr std::uint32_t no_library = 0xFFFFFFFFu;
constexpr auto blocks_per_block = BasicDocument::back_reference_blocks_per_block;
}  // namespace

std::size_t StringIDHash::operator()(const StringID& s) const noexcept {
  return static_cast<std::size_t>(detail::mix_hash64(reinterpret_cast<std::uintptr_t>(s.entry())));
}

BasicDocument::BasicDocument(DocumentOptions options)
    : tracking_{options.reference_tracking},
      tier_{options.tier},
      document_id_{options.document_id},
      owning_library_{options.owning_library ? options.owning_library->value : no_library},
      language_key_{options.language.entry()},
      language_{std::move(options.language)},
      names_{&resource_},
      exported_{&resource_},
      incoming_{&resource_},
      back_reference_arena_{&resource_},
      tier_copy_{options.tier},
      url_{std::move(options.url)} {
  void* memory = resource_.allocate(sizeof(MessageQueue), 64);
  queue_ = ::new (memory) MessageQueue(*this);
}

BasicDocument::~BasicDocument() {
  std::destroy_at(queue_);
  resource_.deallocate(queue_, sizeof(MessageQueue), 64);
  release_back_reference_blocks();
}

std::optional<LibraryID> BasicDocument::owning_library() const noexcept {
  if (owning_library_ == no_library) return std::nullopt;
  return LibraryID{owning_library_};
}

void BasicDocument::set_owning_library(std::optional<LibraryID> library) noexcept {
  owning_library_ = library ? library->value : no_library;
}

void BasicDocument::set_language(StringID language) noexcept {
  language_key_.store(language.entry(), std::memory_order_release);
  language_ = std::move(language);
}

void BasicDocument::change_document_tier(DocumentTier tier) noexcept {
  tier_ = tier;
  tier_copy_.store(tier, std::memory_order_release);
}

BasicAstNode& BasicDocument::root_node() const {
  NORVEX_POSTCONDITION(root_node_ != nullptr);
  return *root_node_;
}

DocumentVersion BasicDocument::version() const noexcept {
  return {parse_result_ ? parse_result_->source_version : 0, sema_version_};
}

ParseResult& BasicDocument::emplace_parse_result() { return parse_result_.emplace(&resource_); }

const tree_sitter::Tree* BasicDocument::cst() const noexcept {
  return parse_result_ && parse_result_->tree ? &*parse_result_->tree : nullptr;
}

std::span<const TSNode> BasicDocument::error_nodes() const noexcept {
  if (!parse_result_) return {};
  return parse_result_->error_nodes;
}

std::optional<Reference*> BasicDocument::reference(ReferenceID id) noexcept {
  if (!parse_result_ || id.raw >= parse_result_->references.size()) return std::nullopt;
  return &parse_result_->references[id.raw];
}

std::optional<ReferenceSegment*> BasicDocument::reference_segment(ReferenceSegmentID id) noexcept {
  if (!parse_result_ || id.raw >= parse_result_->segments.size()) return std::nullopt;
  return &parse_result_->segments[id.raw];
}

std::size_t BasicDocument::reference_count() const noexcept {
  return parse_result_ ? parse_result_->references.size() : 0;
}

std::size_t BasicDocument::reference_segment_count() const noexcept {
  return parse_result_ ? parse_result_->segments.size() : 0;
}

std::pair<ReferenceSegmentID, ReferenceSegmentID> BasicDocument::reference_segments(
    ReferenceID id) const noexcept {
  if (!parse_result_ || id.raw >= parse_result_->references.size()) return {};
  const Reference& r = parse_result_->references[id.raw];
  return {ReferenceSegmentID{r.first_segment}, ReferenceSegmentID{r.end_segment}};
}

std::optional<NodeLink> BasicDocument::find_ast_node(const CstNode& node) const noexcept {
  if (!parse_result_) return std::nullopt;
  auto it = parse_result_->cst_map.find(node.raw().id);
  if (it == parse_result_->cst_map.end()) return std::nullopt;
  return it->second;
}

void BasicDocument::reset_references() noexcept {
  if (!parse_result_) return;
  for (ReferenceSegment& segment : parse_result_->segments) {
    if (segment.target == nullptr) continue;
    if (!segment.link.is_detached()) unlink(*segment.target, *this, segment.link);
    segment.target = nullptr;
  }
  for (Reference& reference : parse_result_->references) {
    BasicAstNode* target = reference.target();
    if (target != nullptr && target->document() != this) release_document_reference(target->document());
    reference.state = ReferenceNotAttempted{};
  }
}

bool BasicDocument::has_incoming_references(const BasicDocument& other) const noexcept {
  return incoming_references(other) != 0;
}

std::uint64_t BasicDocument::incoming_references(const BasicDocument& other) const noexcept {
  auto it = incoming_.find(&other);
  return it == incoming_.end() ? 0 : it->second;
}

void BasicDocument::count_incoming(const BasicDocument& other) { ++incoming_[&other]; }

void BasicDocument::uncount_incoming(const BasicDocument& other) noexcept {
  auto it = incoming_.find(&other);
  if (it == incoming_.end()) return;
  if (--it->second == 0) incoming_.erase(it);
}

bool BasicDocument::visit_dependencies(const std::function<bool(BasicDocument&)>& visitor) {
  for (auto it = back_reference_arena_.items(blocks_per_block); it != std::default_sentinel; ++it) {
    auto& block = *(static_cast<BackReferenceBlock*>(it.block().get()) + it.item());
    bool keep_going = true;
    block.for_each([&](BackReferenceRecord& record) {
      if (!keep_going || record.referrer == nullptr) return;
      BasicDocument* other = record.referrer->document();
      if (other != this && !visitor(*other)) keep_going = false;
    });
    if (!keep_going) return false;
  }
  if (!parse_result_) return true;
  for (const Reference& reference : parse_result_->references)
    if (reference.target() != nullptr && !visitor(*reference.target()->document())) return false;
  for (const ReferenceSegment& segment : parse_result_->segments)
    if (segment.target != nullptr && !visitor(*segment.target->document())) return false;
  return true;
}

bool BasicDocument::visit_dependencies(const std::function<bool(const BasicDocument&)>& visitor) const {
  return const_cast<BasicDocument*>(this)->visit_dependencies(
      std::function<bool(BasicDocument&)>{[&](BasicDocument& d) { return visitor(d); }});
}

void BasicDocument::detach_back_reference_blocks() noexcept {
  for (auto it = back_reference_arena_.items(blocks_per_block); it != std::default_sentinel; ++it) {
    auto& block = *(static_cast<BackReferenceBlock*>(it.block().get()) + it.item());
    detach_target(*block.owner);
    block.owner->drop_back_reference_block();
  }
}

void BasicDocument::reset() {
  queue_->drain();
  detach_back_reference_blocks();
  back_reference_arena_.release_all(blocks_per_block);
  clear_exports();
  reset_references();
  clear();
}

void BasicDocument::detach_references() noexcept {
  detach_back_reference_blocks();
  back_reference_arena_.release_all(blocks_per_block);
  queue_->discard();
  reset_references();
}

basic_shared_document_t make_shared_document(BasicDocument& document) {
  return basic_shared_document_t(Ref<BasicDocument>(document), document.mutex());
}

namespace detail {

basic_shared_document_t launder_document(const std::type_info& model_type, BasicDocument& document) {
  NORVEX_PRECONDITION(document.model_type() == model_type);
  return make_shared_document(document);
}

std::optional<basic_shared_document_t> try_launder_document(const std::type_info& model_type,
                                                            BasicDocument& document) {
  if (document.model_type() != model_type) return std::nullopt;
  return make_shared_document(document);
}

}  // namespace detail

void BasicDocument::destroy_nodes() noexcept { release_back_reference_blocks(); }

// Destroys every back-reference block ever handed out, live or released, and returns the arena's blocks.
void BasicDocument::release_back_reference_blocks() noexcept {
  auto blocks = back_reference_arena_.blocks();
  if (blocks.empty()) return;
  auto size = back_reference_arena_.size(blocks_per_block);
  for (std::uint32_t i = 0; i < size; ++i)
    std::destroy_at(static_cast<BackReferenceBlock*>(blocks[i / blocks_per_block]) + i % blocks_per_block);
  for (void* block : blocks)
    resource_.deallocate(block, blocks_per_block * sizeof(BackReferenceBlock), alignof(BackReferenceBlock));
  std::destroy_at(&back_reference_arena_);
  std::construct_at(&back_reference_arena_, &resource_);
}

}  // namespace norvex
