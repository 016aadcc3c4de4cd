#pragma once
// Find references: which linked name segments, in which documents, resolve to one of a set of model
// nodes. One task per document runs on the executor's workers; the matches of a document reach the
// caller's callback while that document is read-locked, through a lazy cursor over its segment table.
// The callback may widen the search with further nodes, each searched at most once in one call.

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>
#include <variant>

#include "basic_parser/document.hpp"
#include "basic_parser/document_graph.hpp"
#include "basic_parser/document_store.hpp"
#include "basic_parser/executor.hpp"
#include "basic_parser/node_ref.hpp"
#include "fs/function_ref.hpp"

namespace norvex::ide::references {

using Nodes = std::span<const NodeRef<const BasicAstNode>>;

// Where the documents to search come from: the dependents of the targets' document in the dependency
// graph (and that document itself), or every document of a store.
using Source = std::variant<std::reference_wrapper<const DocumentGraph>,
                            std::reference_wrapper<const Documents<BasicDocument>>>;

// The matches of one document, in increasing segment order, found as they are asked for.
class ReferenceSegmentsTo {
 public:
  ReferenceSegmentsTo(const BasicDocument& document, Nodes targets, std::optional<std::uint32_t> current,
                      std::uint32_t end) noexcept
      : document(&document), targets(targets), current(current), end(end) {}

  // The match the cursor stands on, then the cursor moves to the next one; empty once exhausted.
  std::optional<std::pair<ReferenceSegmentID, const ReferenceSegment*>> next() noexcept;

  const BasicDocument* document;
  Nodes targets;
  // The match that `next` returns; disengaged when the cursor is exhausted.
  std::optional<std::uint32_t> current;
  // The segment count of the document when the cursor was made.
  std::uint32_t end;
};

// Widens the search: the nodes (non-null, all of one document) are searched later in a task of their own.
using SearchMore = fs::FunctionRef<void(Nodes)>;

// What the callback gets for a document with at least one match; valid only during the call.
struct DocumentMatch {
  // The executor's worker running the scan, or -1 on any other thread: a per-worker result shard.
  std::int64_t worker = -1;
  ReferenceSegmentsTo* cursor = nullptr;
  SearchMore search_more;
};

struct Params {
  // Called at most once per document and search level, on a worker, under the document's shared lock;
  // calls for different documents run at once. It must not lock another document.
  fs::FunctionRef<void(const BasicDocument&, const DocumentMatch&)> on_match;
  // Only widening looks at it: after a stop, the levels already running still deliver their matches.
  std::stop_token stop_token;
};

// Searches the references to `targets` (all of one document) and returns when every task has ended and
// every match was delivered. Callable from any thread, a worker of the same executor included. The
// first exception that a task raised (from `on_match`, say) is rethrown here, after all tasks ended.
void find_resolved(const Executor& executor, Source source, Nodes targets, const Params& params);

// Nodes from several documents are a broken contract: the process ends. Requires a non-empty span.
void assert_find_reference_nodes(Nodes nodes);

}  // namespace norvex::ide::references
