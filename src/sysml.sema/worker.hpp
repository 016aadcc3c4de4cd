#pragma once
// The semantic worker: `AstWorker` analyses a batch of built documents in one run. It links their
// references segment by segment through a linker, runs every element's per-metaclass semantic steps
// (implicit specializations, implied redefinitions, implied names) and orders that work so that an
// element is handled only after its owners, its supertypes and the targets of its references. Progress
// lives in each element's `SemaState`, so a second run over the same documents changes nothing. A lookup
// that fails after searching elements of the batch that are not handled yet (a supertype whose own links
// and implied supertypes are still missing, as after a recheck that reset only some documents) is
// repeated once they are, so that the outcome does not depend on the order of the documents.
//
// Also here: `sema::Worker`, the interface through which a semantic step asks for another element to be
// handled first; `sema::SemaContext`, what every step receives; `SemaReporter`, the one sink of every
// diagnostic of a run; and `build_from_text`, which parses, links and analyses one text.
//
// Threads: a worker serves one run at a time on the calling thread and takes no lock. The caller
// write-locks every document of the batch for the whole run; other documents are only read, apart from
// their message queues and reference counts.

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include "basic_parser/diagnostic.hpp"
#include "basic_parser/document.hpp"
#include "basic_parser/parse_result.hpp"
#include "basic_parser/pipeline_stages.hpp"
#include "sysml.model/document.hpp"

namespace norvex {
class BasicLinker;
class StaticIndex;
}  // namespace norvex

namespace norvex::sysml {

class Element;
namespace stdlib {
class Cached;
}
namespace vm {
class Compiler;
}

// What a run works with: the linker (its lookups and applications), the standard-library cache and the
// reporter. The static index is the linker's own when the linker is the KerML/SysML one.
// Every diagnostic of a run reaches the caller through the reporter (`norvex::SemaReporter`), tagged with
// the position in the batch of the document it concerns.
struct ResolveContext {
  BasicLinker* linker = nullptr;
  const stdlib::Cached* cache = nullptr;
  SemaReporter reporter = SemaReporter::discard();
};

namespace sema {

// Lets a semantic step ask for an element to be handled before the work already queued.
class Worker {
 public:
  virtual ~Worker();
  // Queues the element (and its owners not yet handled) when its document belongs to the run; `hint`
  // is the element's document index when the caller knows it (an invalid index otherwise). An element
  // outside the run is left as it is.
  virtual void enqueue(Element& element, std::uint32_t hint) = 0;
};

inline constexpr std::uint32_t no_document_index = 0xffffffffu;

// Handed to every semantic step of an element.
struct SemaContext {
  const stdlib::Cached* cache = nullptr;
  const StaticIndex* index = nullptr;
  Worker* worker = nullptr;
  // The worker's expression compiler, for the steps that evaluate (multiplicity bounds, `baseType`).
  vm::Compiler* compiler = nullptr;
  SemaReporter reporter = SemaReporter::discard();
  std::uint32_t document_index = no_document_index;

  // Sends a diagnostic about the element's document through the reporter.
  void vreport(DiagnosticArgs& args, fmt::string_view format, fmt::format_args arguments) const {
    reporter(document_index, args, format, arguments);
  }
  template <class... Args>
  void report(DiagnosticArgs& args, fmt::format_string<Args...> format, Args&&... arguments) const {
    vreport(args, fmt::string_view(format), fmt::make_format_args(arguments...));
  }
};

}  // namespace sema

class AstWorker {
 public:
  AstWorker();
  ~AstWorker();
  AstWorker(AstWorker&& other) noexcept;
  AstWorker& operator=(AstWorker&& other) noexcept;

  // Analyses the batch; the documents must have been built and are locked by the caller. A stop request
  // ends the run early; the worker is idle again afterwards in every case (also when a phase throws,
  // whose exception then propagates).
  void resolve(const ResolveContext& context, std::span<const Ref<BasicDocument>> documents,
               std::stop_token stop = {});

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// One diagnostic of a stack of elements being evaluated: located at the first element, with one related
// entry "#n Evaluating <path>" per further element, forwarded to `reporter`.
void report_with_evaluation_trace(const SemaReporter& reporter, std::uint32_t document_index,
                                  std::span<Element* const> stack, DiagnosticArgs& args,
                                  fmt::string_view format, fmt::format_args arguments);

struct BuildFromTextOptions {
  bool kerml = false;
  DocumentTier tier = DocumentTier::Project;
  std::shared_ptr<const StaticIndex> index;
  std::shared_ptr<const stdlib::Cached> cache;
};

struct BuildFromTextResult {
  Ref<SysMLDocument> document;
  std::vector<Diagnostic> diagnostics;
  bool success = false;
};

// Parses the text into a new untracked document; when that reported nothing, links and analyses it.
// `index` and `cache` are required (`std::invalid_argument` otherwise).
BuildFromTextResult build_from_text(const BuildFromTextOptions& options, std::string_view text);

}  // namespace norvex::sysml
