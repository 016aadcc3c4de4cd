#pragma once
// The language-agnostic, multithreaded build pipeline: per registered language identifier, a generator
// of that language's stage sets. `Pipeline::schedule` turns documents and options into a `Schedule`
// whose task graph parses and indexes, invalidates, links and validates them; `Executor::run` runs it.
// A pipeline is made only by `PipelineBuilder::build`, is immutable and shared afterwards (every
// schedule holds it), and carries six signals through which observers learn, document by document, that
// parsing, linking and validation have finished. Slots run on the emitting worker and must be thread-safe.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "basic_parser/diagnostic.hpp"
#include "basic_parser/document.hpp"
#include "basic_parser/pipeline_stages.hpp"
#include "basic_parser/schedule.hpp"
#include "basic_parser/schedule_data.hpp"
#include "core/signal.hpp"

namespace norvex {

class Runtime;
class Pipeline;

class PipelineBuilder {
 public:
  // Registers a language; the first registration of an identifier wins. `M` names the model traits of
  // the language's documents.
  template <class M, class G>
  PipelineBuilder&& add_language(StringID language, G generator) && {
    languages.try_emplace(std::move(language), [generator = std::move(generator)] { return generator(); });
    return std::move(*this);
  }
  PipelineBuilder&& add_language(StringID language, std::function<LanguageStages()> generator) && {
    languages.try_emplace(std::move(language), std::move(generator));
    return std::move(*this);
  }

  std::shared_ptr<Pipeline> build() &&;

  LanguageRegistry languages;
};

class Pipeline : public std::enable_shared_from_this<Pipeline> {
 public:
  using DocumentsSignal = Signal<void(std::span<const basic_shared_document_t>)>;
  using DocumentSignal = Signal<void(Ref<BasicDocument>, std::span<const Diagnostic>)>;
  using ConstDocumentSignal = Signal<void(Ref<const BasicDocument>, std::span<const Diagnostic>)>;

  // Only through `PipelineBuilder::build`, which owns the pipeline by a shared pointer.
  explicit Pipeline(PipelineBuilder&& builder);

  // The generator of the language's stage sets; null when the language is not registered.
  const std::function<LanguageStages()>* find_language(const StringID& language) const;
  const LanguageRegistry& languages() const noexcept { return languages_; }

  // Succeeds, or says which document's language the pipeline does not know.
  std::expected<void, std::string> check_languages(const ScheduleDocuments& documents) const;

  std::expected<Schedule, ScheduleError> schedule(const ScheduleDocuments& documents,
                                                  ScheduleOptions options) const;
  // Fills `reuse` (which must hold its data) instead of a new schedule; it keeps its memory and, when it
  // was last filled by this pipeline, its per-worker stage sets. On error it comes back in the error.
  std::expected<Schedule, ScheduleError> schedule(Schedule&& reuse, const ScheduleDocuments& documents,
                                                  ScheduleOptions options) const;

  // All parse tasks of a run have finished.
  DocumentsSignal documents_parsed() const { return documents_parsed_; }
  // One document was parsed and its model built; its parser diagnostics, sorted.
  DocumentSignal document_parsed() const { return document_parsed_; }
  DocumentsSignal documents_linked() const { return documents_linked_; }
  DocumentSignal document_linked() const { return document_linked_; }
  DocumentsSignal documents_validated() const { return documents_validated_; }
  ConstDocumentSignal document_validated() const { return document_validated_; }

  class ScheduleBuilder;

 private:
  LanguageRegistry languages_;
  DocumentsSignal documents_parsed_;
  DocumentSignal document_parsed_;
  DocumentsSignal documents_linked_;
  DocumentSignal document_linked_;
  DocumentsSignal documents_validated_;
  ConstDocumentSignal document_validated_;
};

// Fills a schedule and wires its task graph, and holds the bodies of the graph's tasks.
class Pipeline::ScheduleBuilder {
 public:
  // Fills `schedule` (which must hold data) and builds its graph, without the language check.
  static Schedule schedule_unchecked(Schedule schedule, std::shared_ptr<const Pipeline> pipeline,
                                     const ScheduleDocuments& documents, ScheduleOptions options);

  // Enters every document downstream of a changed, invalidated or removed one as invalidated; returns
  // how many joined the schedule's documents.
  static std::size_t enter_downstream(ScheduleData& data);

  // The graph builders, in the order they run.
  static void parse_and_index(ScheduleData& data);
  static void invalidate(ScheduleData& data);
  static void link(ScheduleData& data);
  static void validate(ScheduleData& data);

  // Resets what changed, removed and invalidated documents hold, with their downstream documents locked.
  static void do_invalidate(Runtime& runtime, ScheduleData& data);
  // Records every scheduled document's dependencies in the schedule's graph.
  static void update_graph(Runtime& runtime, ScheduleData& data);
  // Gives `task` the linking of the sema list's entries [first, last).
  static void sema_work_slice(ScheduleData& data, Task task, std::pair<std::size_t, std::size_t> slice);
  // Marks a validated document `Validated`, gathers its reports and tells the observers.
  static void complete_validation(ScheduleData& data, const Ref<BasicDocument>& document,
                                  std::uint64_t index);

  // The rule receiver of one rule collection: files each rule under its language as parallel or final.
  class ValidationExecutor;

 private:
  static std::function<void()> make_parse_task(ScheduleData& data, basic_shared_document_t document,
                                               std::size_t index);
  static std::function<void()> make_rule_collection_task(ScheduleData& data, StringID language);
  static std::function<void(Runtime&)> make_validation_task(ScheduleData& data,
                                                            basic_shared_document_t document,
                                                            std::size_t index);
  static std::function<void()> make_final_validation_task(ScheduleData& data);
};

class Pipeline::ScheduleBuilder::ValidationExecutor : public ::norvex::ValidationExecutor {
 public:
  ValidationExecutor(ValidationTiming timing, ScheduleData::LanguageValidation& rules) noexcept
      : ::norvex::ValidationExecutor(timing), rules_(&rules) {}

  void visit(std::shared_ptr<ValidationRule> rule) override;

 private:
  ScheduleData::LanguageValidation* rules_;
};

}  // namespace norvex
