// The bodies of the tasks of a schedule's graph: parse and index, invalidation, the document-graph
// update, linking in slices, rule collection, document validation and the final validation step.

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "basic_parser/ast_node.hpp"
#include "basic_parser/detail/pipeline_support.hpp"
#include "basic_parser/executor.hpp"
#include "basic_parser/pipeline.hpp"
#include "fs/paths.hpp"

namespace norvex {

namespace {

const void* address(const BasicDocument& document) noexcept { return &document; }

// Processor-time laps of one task: a failed reading makes this and every later lap 0.
class ThreadLaps {
 public:
  ThreadLaps() noexcept : last_(detail::thread_time_ns()) {}
  std::chrono::microseconds lap() noexcept {
    if (last_ == 0) return std::chrono::microseconds(0);
    const std::int64_t now = detail::thread_time_ns();
    const std::int64_t micros = now == 0 ? 0 : (now - last_) / 1000;
    last_ = now;
    return std::chrono::microseconds(micros);
  }

 private:
  std::int64_t last_;
};

// Unlocks on every way out.
struct ExclusiveUnlock {
  SharedMutexRef mutex;
  ~ExclusiveUnlock() { mutex.unlock(); }
};
struct SharedUnlock {
  SharedMutexRef mutex;
  ~SharedUnlock() { mutex.unlock_shared(); }
};

// Documents held exclusively, locked in ascending address order (the order every step of every schedule
// locks in, so two schedules over overlapping documents cannot wait on each other in a cycle) and
// unlocked on destruction.
class AddressOrderedLocks {
 public:
  template <class Entries>
  explicit AddressOrderedLocks(const Entries& entries) {
    order_.reserve(std::size(entries));
    for (const auto& entry : entries) order_.push_back(&entry);
    std::ranges::sort(order_, {},
                      [](const basic_shared_document_t* entry) { return entry->unsafe_get().get(); });
    held_.reserve(order_.size());
    for (const basic_shared_document_t* entry : order_) {
      entry->mutex().lock();
      held_.push_back(entry->mutex());
    }
  }
  AddressOrderedLocks(const AddressOrderedLocks&) = delete;
  AddressOrderedLocks& operator=(const AddressOrderedLocks&) = delete;
  ~AddressOrderedLocks() { release(); }

  void release() noexcept {
    for (const SharedMutexRef& mutex : held_) mutex.unlock();
    held_.clear();
  }

 private:
  std::vector<const basic_shared_document_t*> order_;
  std::vector<SharedMutexRef> held_;
};

// Whether the document holds a model below its root: a document without a text document is linked as it
// stands when its model was built otherwise, and cannot be built at all when it holds nothing.
bool holds_model(const BasicDocument& document) {
  struct AnyNode final : AstNodeVisitor<BasicAstNode> {
    VisitAction visit(std::span<BasicAstNode* const> nodes) override { return stop_at_a_node(nodes); }
    VisitAction visit_typed(std::span<const type_id>, std::span<BasicAstNode* const> nodes) override {
      return stop_at_a_node(nodes);
    }
    VisitAction stop_at_a_node(std::span<BasicAstNode* const> nodes) {
      found = found || std::ranges::any_of(nodes, [](const BasicAstNode* node) { return node != nullptr; });
      return found ? VisitAction::Stop : VisitAction::Continue;
    }
    bool found = false;
  };
  const BasicAstNode* root = document.root_node_ptr();
  if (root == nullptr) return false;
  AnyNode visitor;
  root->do_visit(visitor);
  return visitor.found;
}

Diagnostic missing_text_diagnostic() {
  Diagnostic diagnostic;
  diagnostic.code = DiagnosticCode(std::string_view("parsing-error"));
  diagnostic.message = std::string(missing_text_document_message);
  diagnostic.severity = DiagnosticSeverity::error;
  return diagnostic;
}

}  // namespace

// ---- Parse and index ----

std::function<void()> Pipeline::ScheduleBuilder::make_parse_task(ScheduleData& data,
                                                                 basic_shared_document_t document,
                                                                 std::size_t index) {
  return [&data, document = std::move(document), index] {
    if (!data.parse_started.exchange(true)) {
      data.parse_start = detail::steady_ns();
      NORVEX_PIPELINE_TRACE(data, "Parse started");
    }
    const SharedMutexRef mutex = document.mutex();
    mutex.lock();
    ExclusiveUnlock unlock{mutex};
    BasicDocument& doc = *document.unsafe_get();
    const BuildState state = doc.build_state();
    const BuildState cutoff = data.options.cutoff;
    LanguageStages& stages = data.tls.local().stages_of(doc);

    if (state == BuildState::Changed && cutoff > BuildState::None) {
      std::shared_ptr<IndexerStage> indexer = stages.indexer();
      indexer->invalidate(doc, data.stop_token);
      doc.reset();
      doc.set_build_state(BuildState::None);
      NORVEX_PIPELINE_TRACE(data, "Invalidated {}", address(doc));
    }

    ThreadLaps laps;
    DocumentTimes& times = data.times[index];
    DiagnosticResults& results = data.diagnostics[index];
    if ((state == BuildState::None || state == BuildState::Changed) && cutoff >= BuildState::Parsed &&
        doc.text_document()) {
      SourceFileBuildOptions options{
          DiagnosticReporter{&results,
                             [](void* context, const DiagnosticContext&, DiagnosticArgs& args,
                                fmt::string_view format, fmt::format_args arguments) {
                               static_cast<DiagnosticResults*>(context)->parser.push_back(
                                   args.to_diagnostic(format, arguments));
                             }},
          data.options.attach_comments};
      std::shared_ptr<ParserStage> parser = stages.parser();
      parser->parse(doc, options, data.stop_token);
      times.parse = laps.lap();
      parser->build_ast(doc, options, data.stop_token);
      doc.set_build_state(BuildState::Parsed);
      NORVEX_PIPELINE_TRACE(data, "Parsed {}", address(doc));
      detail::sort_by_segment_start(results.parser);
      times.ast = laps.lap();
      data.pipeline->document_parsed()(document.unsafe_get(), std::span<const Diagnostic>(results.parser));
    } else if ((state == BuildState::None || state == BuildState::Changed) && cutoff >= BuildState::Parsed &&
               !holds_model(doc)) {
      results.parser.push_back(missing_text_diagnostic());
    }

    if (state <= BuildState::Parsed && cutoff >= BuildState::Indexed &&
        !fs::is_virtual_document_url(doc.url())) {
      std::shared_ptr<IndexerStage> indexer = stages.indexer();
      doc.set_index_rank(data.index_rank_base + index);
      indexer->index(doc, data.stop_token);
      doc.set_build_state(BuildState::Indexed);
      NORVEX_PIPELINE_TRACE(data, "Indexed {}", address(doc));
      times.index = laps.lap();
    }

    if (data.parse_pending.fetch_sub(1) == 1) {
      NORVEX_PIPELINE_TRACE(data, "Parsing completed");
      data.stage_times.parse = std::chrono::microseconds(
          data.parse_start != 0 ? (detail::steady_ns() - data.parse_start) / 1000 : 0);
      data.pipeline->documents_parsed()(std::span<const basic_shared_document_t>(data.parse_documents));
      data.parse_documents.clear();
    }
  };
}

// ---- Invalidation ----

namespace {

// One step of the downstream walk: enters every dependent of `document` not seen yet and expands it in
// turn. The invalidation map is the visited set, so each document is expanded once and cycles end.
void collect_downstream(ScheduleData& data, Runtime& runtime, const std::shared_ptr<DocumentGraph>& graph,
                        Ref<BasicDocument> document) {
  graph->collect_downstream(document.get(), [&](const DocumentGraphEdges& edges) {
    for (const Ref<BasicDocument>& dependent : edges.dependents) {
      const bool inserted = data.invalidations.try_emplace(
          dependent.get(), InvalidationEntry{basic_shared_document_t(dependent, dependent->mutex()),
                                             InvalidationKind::Downstream});
      if (inserted) {
        runtime.silent_async(
            [&data, &runtime, &graph, next = dependent] { collect_downstream(data, runtime, graph, next); });
      }
    }
  });
}

// Whether the invalidation drops the document's model (else at most its links).
bool resets_model(const BasicDocument& document, InvalidationKind kind) {
  return document.build_state() == BuildState::Changed || kind == InvalidationKind::Changed ||
         kind == InvalidationKind::Removed;
}

void reset_document(ScheduleData& data, BasicDocument& document, InvalidationKind kind) {
  LanguageStages& stages = data.tls.local().stages_of(document);
  const BuildState state = document.build_state();
  if (resets_model(document, kind)) {
    std::shared_ptr<IndexerStage> indexer = stages.indexer();
    indexer->invalidate(document, data.stop_token);
    document.reset();
    document.set_build_state(BuildState::None);
    NORVEX_PIPELINE_TRACE(data, "{} {}", kind == InvalidationKind::Changed ? "Invalidated" : "Deleted",
                          address(document));
  } else if (state == BuildState::Built || state == BuildState::Validated) {
    std::shared_ptr<SemaStage> sema = stages.sema();
    sema->invalidate(document, data.stop_token);
    document.set_build_state(BuildState::Indexed);
    NORVEX_PIPELINE_TRACE(data, "Invalidated sema {}", address(document));
  }
  if (kind == InvalidationKind::Removed && data.graph) {
    std::shared_ptr<DocumentGraph> graph = data.graph;
    graph->erase(&document);
    NORVEX_PIPELINE_TRACE(data, "Erased {} from document graph", address(document));
  }
}

}  // namespace

void Pipeline::ScheduleBuilder::do_invalidate(Runtime& runtime, ScheduleData& data) {
  NORVEX_PIPELINE_TRACE(data, "Invalidation started");
  if (data.graph) {
    NORVEX_PIPELINE_TRACE(data, "Collecting documents downstream via graph");
    const std::shared_ptr<DocumentGraph> graph = data.graph;
    std::vector<Ref<BasicDocument>> seeds;
    data.invalidations.cvisit_all([&seeds](const auto& element) {
      if (element.second.kind >= InvalidationKind::Invalidated)
        seeds.push_back(element.second.document.unsafe_get());
    });
    for (Ref<BasicDocument>& seed : seeds) {
      runtime.silent_async([&data, &runtime, &graph, seed = std::move(seed)] {
        collect_downstream(data, runtime, graph, seed);
      });
    }
    runtime.corun_all();
    NORVEX_PIPELINE_TRACE(data, "Done collecting {} documents downstream via graph",
                          data.invalidations.size());
  }

  // Nothing inserts into the map from here on.
  std::vector<InvalidationEntry> entries;
  entries.reserve(data.invalidations.size());
  data.invalidations.cvisit_all([&entries](const auto& element) { entries.push_back(element.second); });
  std::vector<basic_shared_document_t> handles;
  handles.reserve(entries.size());
  for (const InvalidationEntry& entry : entries) handles.push_back(entry.document);
  AddressOrderedLocks locks(handles);
  // One document at a time: dropping a link reads the back-reference records of the document it points
  // to, which that document's own reset would be changing on another thread. Documents whose model goes
  // come first: their elements detach from every document that refers to them, so that the documents
  // that only lose their links afterwards never meet an element that is gone.
  for (const bool model_goes : {true, false}) {
    for (const InvalidationEntry& entry : entries) {
      if (entry.kind < InvalidationKind::Invalidated) continue;
      BasicDocument& document = *entry.document.unsafe_get();
      if (resets_model(document, entry.kind) == model_goes) reset_document(data, document, entry.kind);
    }
  }
  NORVEX_PIPELINE_TRACE(data, "Invalidation completed");
  locks.release();
  handles.clear();
  entries.clear();
  data.invalidations.clear();
}

// ---- Graph update ----

void Pipeline::ScheduleBuilder::update_graph(Runtime& runtime, ScheduleData& data) {
  data.graph_updated.exchange(true);
  NORVEX_PIPELINE_TRACE(data, "Updating document graph");
  const std::shared_ptr<DocumentGraph> graph = data.graph;
  if (!graph) std::terminate();
  for (const basic_shared_document_t& document : data.documents) {
    runtime.silent_async(
        [graph = graph.get(), document = &document] { graph->internal().update_documents(*document); });
  }
  runtime.corun_all();
  NORVEX_PIPELINE_TRACE(data, "Done updating document graph");
}

// ---- Linking ----

namespace {

struct SemaReportTarget {
  ScheduleData* data;
  std::size_t first;
};

void report_sema(void* context, std::uint32_t position, DiagnosticArgs& args, fmt::string_view format,
                 fmt::format_args arguments) {
  auto& target = *static_cast<SemaReportTarget*>(context);
  const std::size_t index = target.data->sema_indices.at(target.first + position);
  target.data->diagnostics.at(index).sema.push_back(args.to_diagnostic(format, arguments));
}

void run_sema_slice(ScheduleData& data, std::pair<std::size_t, std::size_t> slice) {
  ThreadLaps laps;
  const std::int64_t wall_start = detail::steady_ns();
  const auto [first, last] = slice;
  NORVEX_PIPELINE_TRACE(data, "Starting sema [{}, {})", first, last);
  NORVEX_PRECONDITION(first <= data.sema_documents.size(), "a sema slice outside the list");
  const std::size_t count =
      last - first == std::dynamic_extent ? data.sema_documents.size() - first : last - first;
  NORVEX_PRECONDITION(count <= data.sema_documents.size() - first, "a sema slice outside the list");
  NORVEX_PRECONDITION(count < (std::size_t{1} << 32), "a sema slice of 2^32 documents");
  const std::span<const basic_shared_document_t> entries(data.sema_documents.data() + first, count);

  std::vector<Ref<BasicDocument>> to_link;
  AddressOrderedLocks locks(entries);
  for (const basic_shared_document_t& entry : entries) {
    if (entry.unsafe_get()->build_state() <= BuildState::Indexed) to_link.push_back(entry.unsafe_get());
  }
  NORVEX_PIPELINE_TRACE(data, "Sema locked {} documents", to_link.size());
  if (to_link.empty()) return;

  for (std::size_t j = 0, i = 0; j < to_link.size(); ++j, ++i) {
    while (entries[i].unsafe_get().get() != to_link[j].get()) ++i;
    data.sema_indices.at(first + j) = data.sema_indices.at(first + i);
  }

  WorkerData& worker = data.tls.local();
  const BasicDocument& lead = *to_link.front();
  std::shared_ptr<SemaStage> sema = worker.stages_of(lead).sema();
  const std::type_index model = sema->model_type();
  for (const Ref<BasicDocument>& document : to_link) {
    if (document->language_key() == lead.language_key()) continue;
    auto found = worker.stages.find(document->language_key());
    if (found == worker.stages.end() || found->second.sema()->model_type() != model) {
      throw std::runtime_error(fmt::format("Heterogeneous linking is not supported (languages {} and {})!",
                                           lead.language().view(), document->language().view()));
    }
  }
  SemaReportTarget target{&data, first};
  sema->resolve(to_link, SemaReporter{&target, &report_sema}, data.stop_token);
  sema.reset();
  for (DiagnosticResults& results : data.diagnostics) detail::sort_by_segment_start(results.sema);

  const std::chrono::microseconds time = laps.lap();
  for (std::size_t j = 0; j < to_link.size(); ++j) {
    const std::size_t index = data.sema_indices.at(first + j);
    BasicDocument& document = *to_link[j];
    document.increment_version();
    document.set_build_state(BuildState::Built);
    data.pipeline->document_linked()(to_link[j],
                                     std::span<const Diagnostic>(data.diagnostics.at(index).sema));
    data.times.at(index).sema = time;
  }
  to_link.clear();
  locks.release();
  NORVEX_PIPELINE_TRACE(data, "Completed sema [{}, {})", first, last);
  data.stage_times.sema = std::chrono::microseconds((detail::steady_ns() - wall_start) / 1000);
  data.pipeline->documents_linked()(std::span<const basic_shared_document_t>(data.sema_documents));
  data.sema_documents.clear();
}

}  // namespace

void Pipeline::ScheduleBuilder::sema_work_slice(ScheduleData& data, Task task,
                                                std::pair<std::size_t, std::size_t> slice) {
  task.work([&data, slice] { run_sema_slice(data, slice); });
}

// ---- Validation ----

namespace {

// Where the reports of one rule chunk (or of one document in the final step) go.
struct ValidationReportTarget {
  WorkerData* worker;
  std::size_t index;
  std::shared_ptr<DocumentGraph> graph;
};

void report_validation(void* context, Ref<BasicDocument> document, DiagnosticArgs& args,
                       fmt::string_view format, fmt::format_args arguments) {
  auto& target = *static_cast<ValidationReportTarget*>(context);
  if (target.graph) record_related_documents(target.graph->internal(), *document, args.related_information);
  target.worker->diagnostics.at(target.index).push_back(args.to_diagnostic(format, arguments));
}

// Runs `rules` over one document with one context, adding the processor time to the document's count.
void run_rules(ScheduleData& data, WorkerData& worker, const Ref<BasicDocument>& document, std::size_t index,
               std::span<const std::shared_ptr<ValidationRule>> rules) {
  const std::int64_t start = detail::thread_time_ns();
  ValidationReportTarget target{&worker, index, data.graph};
  const ValidationDataRef stage_data = worker.stages_of(*document).validator()->data();
  BasicValidationContext context(document, data.options.validation_timing,
                                 ValidationReporter{&target, &report_validation}, data.stop_token, stage_data,
                                 worker.memory.get());
  for (const std::shared_ptr<ValidationRule>& rule : rules) {
    context.set_rule(*rule);
    rule->validate(context);
  }
  data.validation_micros.at(index).value.fetch_add(detail::thread_micros_since(start));
}

}  // namespace

std::function<void()> Pipeline::ScheduleBuilder::make_rule_collection_task(ScheduleData& data,
                                                                           StringID language) {
  return [&data, language = std::move(language)] {
    WorkerData& worker = data.tls.local();
    auto stages = worker.stages.find(language);
    if (stages == worker.stages.end()) throw MissingLanguageStages();
    std::shared_ptr<ValidationStage> validator = stages->second.validator();
    ValidationExecutor executor(data.options.validation_timing, data.language_validations.at(language));
    validator->validate(executor, data.stop_token);
  };
}

std::function<void(Runtime&)> Pipeline::ScheduleBuilder::make_validation_task(
    ScheduleData& data, basic_shared_document_t document, std::size_t index) {
  return [&data, document = std::move(document), index](Runtime& runtime) {
    if (!data.validation_started.exchange(true)) {
      data.validation_start = detail::steady_ns();
      NORVEX_PIPELINE_TRACE(data, "Validation started");
    }
    BasicDocument& doc = *document.unsafe_get();
    if (doc.build_state() == BuildState::Validated && !data.options.force_revalidation) return;
    const Ref<BasicDocument> held = document.unsafe_get();
    const SharedMutexRef mutex = document.mutex();
    mutex.lock_shared();
    SharedUnlock unlock{mutex};
    if (fs::is_editor_scheme(doc.url())) return;

    const ScheduleData::LanguageValidation& rules = data.language_validations.at(doc.language());
    const std::size_t n = rules.parallel_rules.size();
    const std::size_t chunk =
        detail::validation_chunk_size(n, std::thread::hardware_concurrency(), data.validate_documents.size());
    NORVEX_PIPELINE_TRACE(data, "Validating {}", address(doc));
    if (data.graph) data.graph->clear_validation_dependencies(&doc);
    for (std::size_t offset = 0; offset < n; offset += chunk) {
      const std::span<const std::shared_ptr<ValidationRule>> part(rules.parallel_rules.data() + offset,
                                                                  std::min(chunk, n - offset));
      runtime.silent_async(
          [&data, &held, index, part] { run_rules(data, data.tls.local(), held, index, part); });
    }
    runtime.corun_all();
    NORVEX_PIPELINE_TRACE(data, "Done validating {}", address(doc));
    if (rules.final_rules.empty()) complete_validation(data, held, index);
  };
}

void Pipeline::ScheduleBuilder::complete_validation(ScheduleData& data, const Ref<BasicDocument>& document,
                                                    std::uint64_t index) {
  document->set_build_state(BuildState::Validated);
  data.gather_validation_reports(index);
  data.pipeline->document_validated()(Ref<const BasicDocument>(*document),
                                      std::span<const Diagnostic>(data.diagnostics[index].validation));
  data.times[index].validate = std::chrono::microseconds(data.validation_micros[index].value.load());
}

std::function<void()> Pipeline::ScheduleBuilder::make_final_validation_task(ScheduleData& data) {
  return [&data] {
    if (data.options.before_final_validation) data.options.before_final_validation();
    bool stopped = false;
    try {
      WorkerData& worker = data.tls[0];
      for (const std::size_t i : data.validate_indices) {
        const basic_shared_document_t& entry = data.documents[i];
        const BasicDocument& doc = *entry.unsafe_get();
        const auto language = data.language_validations.find(doc.language_key());
        if (language == data.language_validations.end()) throw MissingLanguageStages();
        const auto& final_rules = language->second.final_rules;
        if (final_rules.empty()) continue;
        worker.stages_of(doc);
        const Ref<BasicDocument> held = entry.unsafe_get();
        const SharedMutexRef mutex = entry.mutex();
        mutex.lock_shared();
        SharedUnlock unlock{mutex};
        if (fs::is_editor_scheme(doc.url())) continue;
        run_rules(data, worker, held, i, final_rules);
        complete_validation(data, held, i);
        if (data.stop_token.stop_requested()) {
          stopped = true;
          break;
        }
      }
    } catch (...) {
      // The hooks come in pairs: whatever the first took (a host lock), the second gives back.
      if (data.options.after_final_validation) data.options.after_final_validation();
      throw;
    }
    if (data.options.after_final_validation) data.options.after_final_validation();
    if (stopped) return;
    NORVEX_PIPELINE_TRACE(data, "Done validation");
    data.stage_times.validate = std::chrono::microseconds(
        data.validation_start != 0 ? (detail::steady_ns() - data.validation_start) / 1000 : 0);
    data.pipeline->documents_validated()(std::span<const basic_shared_document_t>(data.validate_documents));
    data.validate_documents.clear();
    data.succeeded = true;
  };
}

}  // namespace norvex
