// Find references: a tree of tasks on the executor, one per document and search level, all children of
// one top-level runtime task so that its join outlasts every widening.

#include "basic_ide/features/references.hpp"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory_resource>
#include <mutex>
#include <source_location>
#include <string_view>
#include <type_traits>
#include <vector>

#include "basic_parser/ast_node.hpp"
#include "core/concurrent_flat_map.hpp"
#include "core/contract.hpp"
#include "core/hash.hpp"

namespace norvex::ide::references {
namespace {

using Node = NodeRef<const BasicAstNode>;

struct NodeAddressHash {
  using is_avalanching = std::true_type;
  std::size_t operator()(Node node) const noexcept {
    return static_cast<std::size_t>(detail::mix_hash64(reinterpret_cast<std::uintptr_t>(node.get())));
  }
};

// The seen set's shards grow under their own locks, so two shards may allocate at once: the monotonic
// resource behind them takes one caller at a time.
class LockedResource final : public std::pmr::memory_resource {
 public:
  explicit LockedResource(std::pmr::memory_resource* upstream) noexcept : upstream_(upstream) {}

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    std::lock_guard lock(mutex_);
    return upstream_->allocate(bytes, alignment);
  }
  void do_deallocate(void* pointer, std::size_t bytes, std::size_t alignment) override {
    std::lock_guard lock(mutex_);
    upstream_->deallocate(pointer, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::mutex mutex_;
  std::pmr::memory_resource* upstream_;
};

using SeenSet =
    ConcurrentFlatSet<Node, NodeAddressHash, std::equal_to<Node>, std::pmr::polymorphic_allocator<Node>>;

// Room for a typical search, so that the set never grows while the search runs.
constexpr std::size_t reserved_nodes = 280;

// One search level: what it searches and what every level shares.
struct FindRefsContext {
  std::pmr::memory_resource* resource = nullptr;
  SeenSet* seen = nullptr;
  Source source;
  const Params* params = nullptr;
  Nodes nodes;
  const Executor* executor = nullptr;
};

struct FindRefsVisitor {
  Runtime* runtime;
  FindRefsContext context;
  SearchMore search_more;

  void visit(basic_shared_document_t handle) const;
};

const BasicDocument& document_of(Node node) {
  const BasicDocument* document = node->document();
  NORVEX_PRECONDITION(document != nullptr, "Find references: a node without a document");
  return *document;
}

bool is_target(Nodes targets, const BasicAstNode* node) noexcept {
  for (const Node target : targets)
    if (target.get() == node) return true;
  return false;
}

// Reads the document under its shared lock; one callback at its first match, the rest through the cursor.
void scan_document(const FindRefsVisitor& visitor, const basic_shared_document_t& handle) {
  const auto guard = handle.lock_shared();
  const BasicDocument& document = *guard.get();
  const ParseResult* parse = document.parse_result();
  const auto count = static_cast<std::uint32_t>(document.reference_segment_count());
  for (std::uint32_t i = 0; i < count; ++i) {
    const BasicAstNode* target = parse->segments[i].target;
    if (target == nullptr || !is_target(visitor.context.nodes, target)) continue;
    ReferenceSegmentsTo cursor(document, visitor.context.nodes, i, count);
    const std::optional<std::size_t> worker = visitor.context.executor->this_worker_id();
    const DocumentMatch match{worker ? static_cast<std::int64_t>(*worker) : -1, &cursor, visitor.search_more};
    visitor.context.params->on_match(document, match);
    return;
  }
}

void FindRefsVisitor::visit(basic_shared_document_t handle) const {
  runtime->silent_async([visitor = this, handle = std::move(handle)] { scan_document(*visitor, handle); });
}

// The documents of the graph source: the dependents of the nodes' document and that document itself,
// which the graph never lists among its own dependents. None when the graph does not know the document.
std::vector<Ref<BasicDocument>> graph_documents(const DocumentGraph& graph, Node first) {
  const Ref<BasicDocument> origin = first->document_ref();
  std::vector<Ref<BasicDocument>> documents;
  graph.collect_downstream(DocumentHandle(origin.get()), [&](const DocumentGraphEdges& edges) {
    documents.reserve(edges.dependents.size() + 1);
    documents.push_back(origin);
    for (const Ref<BasicDocument>& dependent : edges.dependents)
      if (dependent.get() != origin.get()) documents.push_back(dependent);
  });
  return documents;
}

// Spawns one task per document of the source and joins them. Every child ends before this returns, also
// when spawning failed; then the first exception is rethrown.
void search_level(Runtime& runtime, const FindRefsContext& context, SearchMore search_more) {
  const FindRefsVisitor visitor{&runtime, context, search_more};
  std::exception_ptr error;
  try {
    switch (context.source.index()) {
      case 0:
        for (const Ref<BasicDocument>& document :
             graph_documents(std::get<0>(context.source).get(), context.nodes.front()))
          visitor.visit(make_shared_document(*document));
        break;
      case 1:
        std::get<1>(context.source)
            .get()
            .visit([&visitor](const Documents<BasicDocument>::url_type&, basic_shared_document_t handle) {
              visitor.visit(std::move(handle));
            });
        break;
      default:
        throw std::bad_variant_access();
    }
  } catch (...) {
    error = std::current_exception();
  }
  try {
    runtime.corun_all();
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  if (error) std::rethrow_exception(error);
}

// GCC 12 takes the move of the batch's inline storage for a read past its end.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"

// Widening: the nodes not searched yet become a level of their own, spawned under the top-level runtime
// so that the top-level join waits for it.
struct Expansion {
  Runtime* top;
  const FindRefsContext* context;

  void operator()(Nodes nodes) const {
    if (nodes.empty()) return;
    const std::stop_token& stop = context->params->stop_token;
    if (stop.stop_possible() && stop.stop_requested()) return;
    assert_find_reference_nodes(nodes);
    boost::container::small_vector<Node, 4> batch;
    for (const Node node : nodes)
      if (context->seen->insert(node)) batch.push_back(node);
    top->silent_async([this, batch = std::move(batch)](Runtime& runtime) {
      if (batch.empty()) return;
      FindRefsContext level = *context;
      level.nodes = Nodes(batch.data(), batch.size());
      search_level(runtime, level, SearchMore(*this));
    });
  }
};

#pragma GCC diagnostic pop

void find_references_resolved(Runtime& runtime, const FindRefsContext& context) {
  for (const Node node : context.nodes) context.seen->insert(node);
  if (context.nodes.empty()) return;
  assert_find_reference_nodes(context.nodes);
  const Expansion expansion{&runtime, &context};
  search_level(runtime, context, SearchMore(expansion));
}

// Sets the completion flag however the top-level task ends: the caller waits for nothing else. The
// caller's frame, flag included, may be gone right after the store, so nothing follows it.
class CompletionGuard {
 public:
  explicit CompletionGuard(std::atomic<std::uint32_t>& done) noexcept : done_(done) {}
  CompletionGuard(const CompletionGuard&) = delete;
  CompletionGuard& operator=(const CompletionGuard&) = delete;
  ~CompletionGuard() { done_.store(1, std::memory_order_release); }

 private:
  std::atomic<std::uint32_t>& done_;
};

}  // namespace

std::optional<std::pair<ReferenceSegmentID, const ReferenceSegment*>> ReferenceSegmentsTo::next() noexcept {
  if (!current) return std::nullopt;
  const std::uint32_t found = *current;
  const ParseResult* parse = document->parse_result();
  current.reset();
  for (std::uint32_t i = found + 1; i < end; ++i) {
    const BasicAstNode* target = parse->segments[i].target;
    if (target != nullptr && is_target(targets, target)) {
      current = i;
      break;
    }
  }
  return std::pair{ReferenceSegmentID{found}, &parse->segments[found]};
}

void assert_find_reference_nodes(Nodes nodes) {
  NORVEX_PRECONDITION(!nodes.empty());
  const BasicDocument& document = document_of(nodes.front());
  bool same = true;
  for (const Node node : nodes.subspan(1)) same = same && &document_of(node) == &document;
  if (same) return;
  fmt::memory_buffer urls;
  urls.push_back('[');
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) fmt::format_to(std::back_inserter(urls), ", ");
    fmt::format_to(std::back_inserter(urls), "{:?}", std::string_view(document_of(nodes[i]).url().buffer()));
  }
  urls.push_back(']');
  detail::contract_violation(
      "Precondition failed: std::ranges::all_of(nodes.subspan(1), [&document](NodeRef<BasicAstNode const> "
      "node) "
      "-> bool { return &node.document_ref() == &document; })",
      std::source_location::current(), "Find references: expected all nodes to be from the same document: {}",
      std::string_view(urls.data(), urls.size()));
}

void find_resolved(const Executor& executor, Source source, Nodes targets, const Params& params) {
  alignas(std::max_align_t) std::array<std::byte, 256> buffer;
  std::pmr::monotonic_buffer_resource monotonic(buffer.data(), buffer.size(),
                                                std::pmr::get_default_resource());
  LockedResource resource(&monotonic);
  std::exception_ptr error;
  {
    SeenSet seen(NodeAddressHash{}, std::equal_to<Node>{}, std::pmr::polymorphic_allocator<Node>(&resource));
    seen.reserve(reserved_nodes);
    const FindRefsContext context{&resource, &seen, std::move(source), &params, targets, &executor};
    std::atomic<std::uint32_t> done{0};
    executor.silent_async([&](Runtime& runtime) {
      const CompletionGuard guard(done);
      try {
        find_references_resolved(runtime, context);
      } catch (...) {
        error = std::current_exception();
      }
    });
    executor.corun_until([&done] { return done.load(std::memory_order_acquire) != 0; });
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace norvex::ide::references
