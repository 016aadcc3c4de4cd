#pragma once
// BasicDocument: the language-independent base of a model document.
//
// Shape: a reference-counted object (Ref<BasicDocument>) holding one parsed source's identity (URL,
// language, document and library ids, tier), its build and document states, its memory resource
// (everything the document owns is allocated from it and freed in bulk with it), the exported-name
// table, the bookkeeping of references between documents (back-reference arena, incoming counts per
// referring document, message queue) and the text document it is built from. The model storage derives
// from it (sysml.model's GeneratedDocument). The document takes no lock: the caller holds the lock its
// `mutex` names; only the states, the language key and the tier copy are atomic so that other threads
// can watch progress. Documents travel as `basic_shared_document_t`, a counted reference with the lock.

#include <array>
#include <atomic>
#include <boost/url/url.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "basic_parser/ast_node.hpp"
#include "basic_parser/document_id.hpp"
#include "basic_parser/message_queue.hpp"
#include "basic_parser/parse_result.hpp"
#include "core/arena.hpp"
#include "core/hash.hpp"
#include "core/intrusive_refcount.hpp"
#include "core/record_format.hpp"
#include "core/shared_mutex.hpp"
#include "core/string_id.hpp"
#include "languageserver.documents/text_document.hpp"

namespace norvex {

enum class BuildState : std::uint8_t {
  None = 0,
  Changed = 1,
  Parsed = 2,
  Indexed = 3,
  Built = 4,
  Validated = 5
};
enum class DocumentState : std::uint8_t {
  Created = 0,
  Building = 1,
  Completed = 2,
  Cancelled = 3,
  Error = 4
};
enum class DocumentTier : std::uint8_t { StandardLibrary = 0, External = 1, Project = 2 };

// Why a document without a text document and without a model cannot be built.
inline constexpr std::string_view missing_text_document_message =
    "Cannot build model without a source text document!";

struct DocumentOptions {
  boost::urls::url url;
  StringID language;
  ReferenceTracking reference_tracking = ReferenceTracking::Records;
  DocumentTier tier = DocumentTier::Project;
  DocumentID document_id = make_document_id();
  std::optional<LibraryID> owning_library;
};

// The version of the parsed source and of the semantic results computed from it; the integer form
// orders by source first.
struct DocumentVersion {
  std::uint32_t source = 0;
  std::uint32_t sema = 0;
  constexpr std::uint64_t value() const noexcept { return (std::uint64_t{source} << 32) | sema; }
  friend constexpr bool operator==(DocumentVersion, DocumentVersion) = default;
  friend constexpr auto operator<=>(DocumentVersion a, DocumentVersion b) noexcept {
    return a.value() <=> b.value();
  }
};

struct StringIDHash {
  std::size_t operator()(const StringID& s) const noexcept;
};

class BasicDocument : public AtomicIntrusiveBase {
 public:
  static constexpr std::uint32_t back_reference_blocks_per_block = 11;

  using ExportedNames =
      std::unordered_map<StringID, BasicAstNode*, StringIDHash, std::equal_to<>,
                         std::pmr::polymorphic_allocator<std::pair<const StringID, BasicAstNode*>>>;
  using IncomingCounts = std::unordered_map<
      const BasicDocument*, std::uint64_t, std::hash<const BasicDocument*>, std::equal_to<>,
      std::pmr::polymorphic_allocator<std::pair<const BasicDocument* const, std::uint64_t>>>;

  explicit BasicDocument(DocumentOptions options);
  BasicDocument(const BasicDocument&) = delete;
  BasicDocument& operator=(const BasicDocument&) = delete;
  ~BasicDocument() override;

  // The language traits' type, checked before a BasicDocument is treated as a model document.
  virtual const std::type_info& model_type() const noexcept = 0;
  // Reports every other document that this one refers to or is referred to from; stops at the first
  // false from the visitor and returns it. A document may be reported more than once.
  virtual bool visit_dependencies(const std::function<bool(BasicDocument&)>& visitor);
  virtual bool visit_dependencies(const std::function<bool(const BasicDocument&)>& visitor) const;
  // Releases every element of the document.
  virtual void clear() = 0;
  // The lock that callers take before touching the document: the process-wide no-op lock unless a
  // derived document carries a lock of its own.
  virtual SharedMutexRef mutex() const noexcept { return SharedMutexRef{}; }

  DocumentID document_id() const noexcept { return document_id_; }
  // Where the document's names stand in a static index among other documents' symbols of the same name
  // (lower first): the pipeline gives each document its place in the order of the schedule that indexes
  // it, so that duplicate names resolve the same way however the workers run. Unranked by default.
  static constexpr std::uint64_t unranked = ~std::uint64_t{0};
  std::uint64_t index_rank() const noexcept { return index_rank_.load(std::memory_order_relaxed); }
  void set_index_rank(std::uint64_t rank) noexcept { index_rank_.store(rank, std::memory_order_relaxed); }
  std::optional<LibraryID> owning_library() const noexcept;
  void set_owning_library(std::optional<LibraryID> library) noexcept;

  const boost::urls::url& url() const noexcept { return url_; }
  void set_url(boost::urls::url url) { url_ = std::move(url); }

  StringID language() const noexcept { return language_; }
  void set_language(StringID language) noexcept;
  // The identity word of the language, readable without the document's lock.
  const void* language_key() const noexcept { return language_key_.load(std::memory_order_acquire); }

  BuildState build_state() const noexcept { return build_state_.load(std::memory_order_acquire); }
  BuildState set_build_state(BuildState s) noexcept {
    return build_state_.exchange(s, std::memory_order_acq_rel);
  }
  DocumentState document_state() const noexcept { return document_state_.load(std::memory_order_acquire); }
  DocumentState set_document_state(DocumentState s) noexcept {
    return document_state_.exchange(s, std::memory_order_acq_rel);
  }

  DocumentTier document_tier() const noexcept { return tier_; }
  DocumentTier document_tier_atomic() const noexcept { return tier_copy_.load(std::memory_order_acquire); }
  void change_document_tier(DocumentTier tier) noexcept;

  ReferenceTracking reference_tracking() const noexcept { return tracking_.load(std::memory_order_acquire); }
  void set_reference_tracking(ReferenceTracking t) noexcept { tracking_.store(t, std::memory_order_release); }

  // The parse result's source version (0 before a parse) and the sema version.
  DocumentVersion version() const noexcept;
  void increment_version() noexcept { ++sema_version_; }
  void reset_sema_version() noexcept { sema_version_ = 0; }

  // The parse result, engaged once the document was parsed; a new one replaces the old.
  ParseResult& emplace_parse_result();
  ParseResult* parse_result() noexcept { return parse_result_ ? &*parse_result_ : nullptr; }
  const ParseResult* parse_result() const noexcept { return parse_result_ ? &*parse_result_ : nullptr; }
  const tree_sitter::Tree* cst() const noexcept;
  std::span<const TSNode> error_nodes() const noexcept;
  std::optional<Reference*> reference(ReferenceID id) noexcept;
  std::optional<ReferenceSegment*> reference_segment(ReferenceSegmentID id) noexcept;
  std::size_t reference_count() const noexcept;
  std::size_t reference_segment_count() const noexcept;
  // The segment ids [first, end) of a reference; empty when there is no such reference.
  std::pair<ReferenceSegmentID, ReferenceSegmentID> reference_segments(ReferenceID id) const noexcept;
  // What was built from a syntax node, or empty.
  std::optional<NodeLink> find_ast_node(const CstNode& node) const noexcept;
  // Unlinks every resolved segment and drops every resolved reference's target.
  void reset_references() noexcept;

  // The root model node; a document without one is a broken contract.
  BasicAstNode& root_node() const;
  BasicAstNode* root_node_ptr() const noexcept { return root_node_; }

  std::pmr::memory_resource* memory_resource() noexcept { return &resource_; }

  // The source text the document is built from; may be null.
  const shared_text_document_t& text_document() const noexcept { return text_document_; }
  void set_text_document(shared_text_document_t text) noexcept { text_document_ = std::move(text); }

  // Two bytes zero at construction, for the document's users.
  std::array<std::uint8_t, 2>& flag_bytes() noexcept { return flag_bytes_; }
  const std::array<std::uint8_t, 2>& flag_bytes() const noexcept { return flag_bytes_; }

  ExportedNames& exported_names() noexcept { return exported_; }
  const ExportedNames& exported_names() const noexcept { return exported_; }
  void clear_exports() noexcept { exported_.clear(); }

  MessageQueue& messages() noexcept { return *queue_; }
  // Per referring document, the number of counted references into this one.
  bool has_incoming_references(const BasicDocument& other) const noexcept;
  std::uint64_t incoming_references(const BasicDocument& other) const noexcept;
  void count_incoming(const BasicDocument& other);
  void uncount_incoming(const BasicDocument& other) noexcept;

  // Every node with tracked incoming links owns one block of this arena.
  detail::GenericArenaStorage& back_reference_arena() noexcept { return back_reference_arena_; }

  // Processes pending messages, tells every referrer of this document's nodes that they are gone,
  // empties the exported names and clears the model.
  void reset();
  // Detaches every back-reference block and discards the pending messages; run by the destructors of
  // derived documents while their nodes still exist.
  void detach_references() noexcept;

 protected:
  void set_root_node(BasicAstNode* root) noexcept { root_node_ = root; }
  // Gives back the node bookkeeping of the document (back-reference blocks); first teardown step of a
  // derived document after its elements are detached.
  void destroy_nodes() noexcept;

 private:
  friend class BasicAstNode;
  // The builder writes the parse result's tables.
  friend class SourceFileBuilder;

  void detach_back_reference_blocks() noexcept;
  void release_back_reference_blocks() noexcept;

  std::atomic<std::uint64_t> index_rank_{unranked};
  std::atomic<BuildState> build_state_{BuildState::None};
  std::atomic<DocumentState> document_state_{DocumentState::Created};
  std::atomic<ReferenceTracking> tracking_;
  DocumentTier tier_;
  DocumentID document_id_;
  std::uint32_t owning_library_;
  std::uint32_t sema_version_ = 0;
  BasicAstNode* root_node_ = nullptr;
  std::atomic<const void*> language_key_;
  StringID language_;
  std::pmr::unsynchronized_pool_resource resource_;
  std::pmr::vector<StringID> names_;
  std::array<std::uint8_t, 2> flag_bytes_{};
  std::optional<ParseResult> parse_result_;
  MessageQueue* queue_ = nullptr;
  ExportedNames exported_;
  IncomingCounts incoming_;
  detail::GenericArenaStorage back_reference_arena_;
  shared_text_document_t text_document_;
  std::atomic<DocumentTier> tier_copy_;
  boost::urls::url url_;
};

// Deletes a document whose last reference was dropped.
inline void release_document_reference(BasicDocument* document) noexcept {
  if (document != nullptr && document->dec_ref()) delete document;
}

// A document with one more reference, together with its lock.
using basic_shared_document_t = SharedMutex<Ref<BasicDocument>, SharedMutexRef>;

basic_shared_document_t make_shared_document(BasicDocument& document);

namespace detail {

// The same, for a document that must be of the given model type: another type is a broken contract.
basic_shared_document_t launder_document(const std::type_info& model_type, BasicDocument& document);
// The same, empty when the document is of another model type.
std::optional<basic_shared_document_t> try_launder_document(const std::type_info& model_type,
                                                            BasicDocument& document);

}  // namespace detail

// Names a document by its address without owning it.
struct WeakDocumentHandle {
  const BasicDocument* document = nullptr;
  friend bool operator==(WeakDocumentHandle, WeakDocumentHandle) = default;
};

}  // namespace norvex

template <>
struct std::hash<norvex::WeakDocumentHandle> {
  std::size_t operator()(norvex::WeakDocumentHandle handle) const noexcept {
    return static_cast<std::size_t>(
        norvex::detail::mix_hash64(reinterpret_cast<std::uintptr_t>(handle.document)));
  }
};

template <>
struct fmt::formatter<norvex::WeakDocumentHandle> : fmt::formatter<const void*> {
  auto format(norvex::WeakDocumentHandle handle, fmt::format_context& ctx) const {
    fmt::format_to(ctx.out(), "WeakDocumentHandle {{ ");
    fmt::formatter<const void*>::format(handle.document, ctx);
    return fmt::format_to(ctx.out(), " }}");
  }
};

template <>
struct fmt::formatter<norvex::DocumentVersion>
    : norvex::detail::RecordFormatterBase<norvex::DocumentVersion> {
  static void fields(norvex::detail::RecordFormatter& out, const norvex::DocumentVersion& version) {
    out.field("{}", "source", version.source);
    out.field("{}", "sema", version.sema);
  }
};
