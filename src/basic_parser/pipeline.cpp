#include "basic_parser/pipeline.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <boost/unordered/unordered_flat_set.hpp>
#include <iterator>
#include <string_view>
#include <vector>

#include "basic_parser/detail/pipeline_support.hpp"
#include "basic_parser/executor.hpp"
#include "core/contract.hpp"

namespace norvex {

// ---- Schedule ----

Schedule::Schedule() : data_(new ScheduleData()) {}
Schedule::Schedule(Schedule&& other) noexcept = default;
Schedule& Schedule::operator=(Schedule&& other) noexcept = default;
Schedule::~Schedule() = default;

ScheduleData& Schedule::data() {
  NORVEX_PRECONDITION(data_ != nullptr, "the schedule was consumed");
  return *data_;
}
const ScheduleData& Schedule::data() const {
  NORVEX_PRECONDITION(data_ != nullptr, "the schedule was consumed");
  return *data_;
}
ScheduleOptions& Schedule::options() { return data().options; }
const ScheduleOptions& Schedule::options() const { return data().options; }

// ---- Pipeline ----

std::shared_ptr<Pipeline> PipelineBuilder::build() && { return std::make_shared<Pipeline>(std::move(*this)); }

Pipeline::Pipeline(PipelineBuilder&& builder) : languages_(std::exchange(builder.languages, {})) {}

const std::function<LanguageStages()>* Pipeline::find_language(const StringID& language) const {
  auto found = languages_.find(language);
  return found == languages_.end() ? nullptr : &found->second;
}

std::expected<void, std::string> Pipeline::check_languages(const ScheduleDocuments& documents) const {
  for (auto list : {documents.documents, documents.invalidated}) {
    for (const basic_shared_document_t& entry : list) {
      // The cached language key is read without the lock, which only the error message needs.
      if (languages_.contains(entry.unsafe_get()->language_key())) continue;
      auto guard = entry.lock_shared();
      const BasicDocument& document = **guard;
      std::string supported;
      for (const auto& [language, generator] : languages_) {
        if (!supported.empty()) supported += "', '";
        supported += language.view();
      }
      return std::unexpected(fmt::format(
          "Cannot create a schedule because language '{}' is not supported by the pipeline. Supported "
          "languages are: '{}'. While scheduling {}.",
          document.language().view(), supported, std::string_view(document.url().buffer())));
    }
  }
  return {};
}

std::expected<Schedule, ScheduleError> Pipeline::schedule(const ScheduleDocuments& documents,
                                                          ScheduleOptions options) const {
  if (auto checked = check_languages(documents); !checked)
    return std::unexpected(ScheduleError(checked.error()));
  return ScheduleBuilder::schedule_unchecked(Schedule(), shared_from_this(), documents, std::move(options));
}

std::expected<Schedule, ScheduleError> Pipeline::schedule(Schedule&& reuse,
                                                          const ScheduleDocuments& documents,
                                                          ScheduleOptions options) const {
  NORVEX_PRECONDITION(reuse.has_data(), "a consumed schedule cannot be reused");
  if (auto checked = check_languages(documents); !checked) {
    return std::unexpected(ScheduleError(checked.error(), std::move(reuse)));
  }
  return ScheduleBuilder::schedule_unchecked(std::move(reuse), shared_from_this(), documents,
                                             std::move(options));
}

// ---- Filling and wiring ----

namespace {

std::atomic<std::uint64_t> next_generation{0};
// Each schedule's documents rank in a block of their own, after those of every schedule filled before.
std::atomic<std::uint64_t> next_index_rank_block{0};

std::size_t power_of_two_capacity(std::size_t total) { return total < 2 ? 1 : std::bit_ceil(total); }

void clear_list(ScheduleData::DocumentList& list, std::size_t cap) {
  list.clear();
  list.reserve(cap);
}

}  // namespace

Schedule Pipeline::ScheduleBuilder::schedule_unchecked(Schedule schedule,
                                                       std::shared_ptr<const Pipeline> pipeline,
                                                       const ScheduleDocuments& documents,
                                                       ScheduleOptions options) {
  ScheduleData& data = schedule.data();
  const auto zero = [] { return std::size_t{0}; };
  if (data.pipeline == pipeline) {
    if (data.tls.size() == 0) data.init_tls(1, zero, pipeline->languages());
  } else {
    data.pipeline = std::move(pipeline);
    for (WorkerData& record : data.tls) record.reset_stages();
    data.init_tls(data.tls.size(), zero, data.pipeline->languages());
  }

  const std::size_t cap = power_of_two_capacity(documents.documents.size() + documents.invalidated.size());
  data.language_validations.clear();
  data.cache_tasks.clear();
  data.documents.clear();
  data.documents.reserve(cap);
  data.seen.clear();
  data.seen.reserve(cap);
  clear_list(data.parse_documents, cap);
  clear_list(data.sema_documents, cap);
  clear_list(data.validate_documents, cap);
  data.sema_indices.clear();
  data.sema_indices.reserve(cap);
  data.validate_indices.clear();
  data.validate_indices.reserve(cap);
  data.graph = documents.graph;
  data.invalidations.clear();
  data.invalidations.reserve(cap);

  const auto enter = [&data](const basic_shared_document_t& entry, InvalidationKind kind) {
    BasicDocument* document = entry.unsafe_get().get();
    data.invalidations.try_emplace_or_visit(document, InvalidationEntry{entry, kind}, [kind](auto& element) {
      element.second.kind = std::max(element.second.kind, kind);
    });
  };
  for (const basic_shared_document_t& entry : documents.removed) {
    data.seen.insert(entry.unsafe_get().get());
    enter(entry, InvalidationKind::Removed);
  }
  const auto take = [&data, &enter](std::span<const basic_shared_document_t> list, auto kind_of) {
    std::size_t appended = 0;
    for (const basic_shared_document_t& entry : list) {
      const BasicDocument* document = entry.unsafe_get().get();
      if (data.seen.insert(document).second) {
        data.documents.push_back(entry);
        ++appended;
      }
      if (auto kind = kind_of(*document)) enter(entry, *kind);
    }
    return appended;
  };
  data.update_count =
      take(documents.documents, [](const BasicDocument& document) -> std::optional<InvalidationKind> {
        if (document.build_state() == BuildState::Changed) return InvalidationKind::Changed;
        return std::nullopt;
      });
  data.invalidate_count = take(
      documents.invalidated,
      [](const BasicDocument&) -> std::optional<InvalidationKind> { return InvalidationKind::Invalidated; });
  data.stale_updates.clear();
  if (data.graph) data.invalidate_count += enter_downstream(data);
  take(documents.listed,
       [](const BasicDocument&) -> std::optional<InvalidationKind> { return InvalidationKind::Listed; });

  const std::size_t n = data.documents.size();
  data.tasks.clear();
  data.tasks.reserve(n, SOA<ScheduleData::Task, ScheduleData::Task>::allocator_type(&data.pool));
  data.tasks.resize(n, {}, {});
  data.times.assign(n, DocumentTimes{});
  data.validation_micros.clear();
  data.validation_micros.resize(n);
  for (DiagnosticResults& results : data.diagnostics) results = {};
  data.diagnostics.resize(n);
  data.options = std::move(options);
  data.stage_times = {};
  data.parse_started.store(false);
  data.parse_start = 0;
  data.validation_started.store(false);
  data.validation_start = 0;
  data.parse_pending.store(0);
  data.index_rank_base = next_index_rank_block.fetch_add(1) << 32;
  data.succeeded = false;
  data.taskflow.clear();
  data.invalidation_task = {};
  data.before_link_task = {};
  data.sema_task = {};
  data.graph_update_task = {};
  data.final_validation_task = {};
  data.graph_updated.store(false);

  parse_and_index(data);
  invalidate(data);
  link(data);
  if (data.options.validation_timing != ValidationTiming::Never) validate(data);

  NORVEX_PIPELINE_TRACE(data, "Queued {} document for update, {} - for invalidation", data.update_count,
                        data.invalidate_count);
  return schedule;
}

namespace {

std::string_view url_text(const BasicDocument& document) { return document.url().buffer(); }

}  // namespace

// Every document that depends on a changed, invalidated or removed one, directly or through others, is
// stale too: it is invalidated with them, whoever scheduled what, so that a re-check always equals a
// fresh build. The ones not scheduled yet join the invalidated documents, in URL order (the graph's own
// order changes from run to run); scheduled ones that were built already are analysed again.
std::size_t Pipeline::ScheduleBuilder::enter_downstream(ScheduleData& data) {
  std::vector<Ref<BasicDocument>> walk;
  data.invalidations.cvisit_all([&walk](const auto& element) {
    if (element.second.kind >= InvalidationKind::Invalidated)
      walk.push_back(element.second.document.unsafe_get());
  });
  const std::size_t seeds = walk.size();
  boost::unordered_flat_set<const BasicDocument*> reached;
  for (const Ref<BasicDocument>& seed : walk) reached.insert(seed.get());
  std::vector<Ref<BasicDocument>> dependents;
  for (std::size_t next = 0; next < walk.size(); ++next) {
    // The references are taken under the graph's lock and dropped only after it was given up.
    dependents.clear();
    data.graph->collect_downstream(walk[next].get(), [&](const DocumentGraphEdges& edges) {
      for (const Ref<BasicDocument>& dependent : edges.dependents)
        if (!reached.contains(dependent.get())) dependents.push_back(dependent);
    });
    for (Ref<BasicDocument>& dependent : dependents)
      if (reached.insert(dependent.get()).second) walk.push_back(std::move(dependent));
  }
  std::vector<Ref<BasicDocument>> found(
      std::make_move_iterator(walk.begin() + static_cast<std::ptrdiff_t>(seeds)),
      std::make_move_iterator(walk.end()));
  walk.clear();
  // A document of a language this pipeline does not know cannot be analysed again here.
  std::erase_if(found, [&data](const Ref<BasicDocument>& document) {
    return !data.pipeline->languages().contains(document->language_key());
  });
  std::ranges::sort(found, {}, [](const Ref<BasicDocument>& document) { return url_text(*document); });
  std::size_t appended = 0;
  for (Ref<BasicDocument>& document : found) {
    const SharedMutexRef mutex = document->mutex();
    const basic_shared_document_t entry(std::move(document), mutex);
    BasicDocument* address = entry.unsafe_get().get();
    if (data.seen.insert(address).second) {
      data.documents.push_back(entry);
      ++appended;
    } else if (address->build_state() >= BuildState::Built) {
      data.stale_updates.insert(address);
    }
    data.invalidations.try_emplace_or_visit(
        address, InvalidationEntry{entry, InvalidationKind::Invalidated}, [](auto& element) {
          element.second.kind = std::max(element.second.kind, InvalidationKind::Invalidated);
        });
  }
  return appended;
}

namespace {

// A document that came from `invalidated` or `listed` and holds no model yet (or a stale one) is parsed
// like one from `documents`, so that it never reaches linking without a model.
// A built document of the request's `documents` that depends on a changed one.
bool is_stale_update(const ScheduleData& data, std::size_t i) {
  return i < data.update_count && data.stale_updates.contains(data.documents[i].unsafe_get().get());
}

bool needs_parse(const ScheduleData& data, std::size_t i) {
  const BuildState state = data.documents[i].unsafe_get()->build_state();
  if (i < data.update_count) return state <= BuildState::Parsed;
  return state == BuildState::Changed || state < BuildState::Indexed;
}

}  // namespace

void Pipeline::ScheduleBuilder::parse_and_index(ScheduleData& data) {
  if (data.options.cutoff == BuildState::None) return;
  data.parse_documents.clear();
  const std::size_t rows = data.documents.size();
  for (std::size_t i = 0; i < rows; ++i) {
    if (!needs_parse(data, i)) continue;
    data.parse_documents.push_back(data.documents[i]);
    std::get<0>(data.tasks[i]) = {data.taskflow.emplace(make_parse_task(data, data.documents[i], i))};
    data.parse_pending.fetch_add(1);
  }
}

void Pipeline::ScheduleBuilder::invalidate(ScheduleData& data) {
  if (data.options.cutoff < BuildState::Parsed) return;
  Task task = data.taskflow.emplace([&data](Runtime& runtime) { do_invalidate(runtime, data); });
  data.invalidation_task = {task};
  const std::size_t rows = data.documents.size();
  for (std::size_t i = 0; i < rows; ++i) {
    auto& slot = std::get<0>(data.tasks[i]);
    if (i < data.update_count && !is_stale_update(data, i)) {
      if (slot && data.documents[i].unsafe_get()->build_state() == BuildState::Changed) task.precede(*slot);
    } else if (i < data.update_count + data.invalidate_count) {
      // The parse task of such a document (see `needs_parse`) waits for its reset.
      if (slot) {
        task.precede(*slot);
      } else {
        slot = {task};
      }
    } else if (slot) {
      task.precede(*slot);
    }
  }
}

void Pipeline::ScheduleBuilder::link(ScheduleData& data) {
  if (data.options.cutoff < BuildState::Built) return;
  data.sema_documents.clear();
  Task sema = data.taskflow.placeholder();
  data.sema_task = {sema};
  const std::size_t rows = data.documents.size();
  for (std::size_t i = 0; i < rows; ++i) {
    if (data.documents[i].unsafe_get()->build_state() < BuildState::Built || i >= data.update_count ||
        is_stale_update(data, i)) {
      data.sema_documents.push_back(data.documents[i]);
      std::get<1>(data.tasks[i]) = {sema};
      data.sema_indices.push_back(i);
      data.times[i].sema_group = 0;
    }
  }
  if (data.options.before_link) {
    Task hook = data.taskflow.emplace([&data] { data.options.before_link(); });
    data.before_link_task = {hook};
    hook.precede(sema);
  }
  for (std::size_t i = 0; i < rows; ++i) {
    if (auto& slot = std::get<0>(data.tasks[i])) {
      (*slot).precede(sema);
      if (data.before_link_task) (*slot).precede(*data.before_link_task);
    }
  }
  const std::uint64_t generation = next_generation.fetch_add(1);
  for (const auto& [language, stages] : data.tls[0].stages) {
    std::shared_ptr<CacheStage> cache = stages.cache();
    if (!cache) continue;
    const std::type_index model = cache->model_type();
    Task task =
        data.taskflow.emplace([&data, cache, generation] { cache->update(generation, data.stop_token); });
    task.precede(sema);
    for (std::size_t i = 0; i < rows; ++i) {
      auto& slot = std::get<0>(data.tasks[i]);
      if (slot && std::type_index(data.documents[i].unsafe_get()->model_type()) == model)
        (*slot).precede(task);
    }
    data.cache_tasks.insert_or_assign(language, ScheduleData::Task{task});
  }
  if (data.graph) {
    Task update = data.taskflow.emplace([&data](Runtime& runtime) { update_graph(runtime, data); });
    data.graph_update_task = {update};
    sema.precede(update);
  }
  if (!data.sema_documents.empty()) sema_work_slice(data, sema, {0, data.sema_documents.size()});
}

void Pipeline::ScheduleBuilder::validate(ScheduleData& data) {
  if (data.options.cutoff < BuildState::Validated) return;
  const std::size_t rows = data.documents.size();
  for (std::size_t i = data.update_count + data.invalidate_count; i < rows; ++i) {
    BasicDocument& document = *data.documents[i].unsafe_get();
    if (document.build_state() == BuildState::Validated) document.set_build_state(BuildState::Built);
  }
  data.validate_documents.clear();
  Task final_task = data.taskflow.emplace(make_final_validation_task(data));
  data.final_validation_task = {final_task};
  for (std::size_t i = 0; i < rows; ++i) {
    const basic_shared_document_t& entry = data.documents[i];
    const BasicDocument& document = *entry.unsafe_get();
    const bool wanted = document.build_state() < BuildState::Validated || data.options.force_revalidation ||
                        i >= data.update_count || is_stale_update(data, i);
    if (!wanted || document.document_tier_atomic() < data.options.validation_tier) continue;
    data.validate_documents.push_back(entry);
    data.validate_indices.push_back(i);
    auto language = data.language_validations.find(document.language_key());
    if (language == data.language_validations.end()) {
      StringID key(document.language().view());
      Task collect = data.taskflow.emplace(make_rule_collection_task(data, key));
      language = data.language_validations.try_emplace(key).first;
      language->second.collect_task = {collect};
      if (auto cache = data.cache_tasks.find(key); cache != data.cache_tasks.end())
        (*cache->second).precede(collect);
    }
    Task task = data.taskflow.emplace(make_validation_task(data, entry, i));
    if (auto& link_slot = std::get<1>(data.tasks[i])) {
      (*link_slot).precede(task);
    } else if (auto& parse_slot = std::get<0>(data.tasks[i])) {
      (*parse_slot).precede(task);
    }
    (*language->second.collect_task).precede(task);
    task.precede(final_task);
  }
}

void Pipeline::ScheduleBuilder::ValidationExecutor::visit(std::shared_ptr<ValidationRule> rule) {
  if (rule->info().run_mode == 1) {
    rules_->parallel_rules.push_back(std::move(rule));
  } else {
    rules_->final_rules.push_back(std::move(rule));
  }
}

}  // namespace norvex
