// The pipeline over the shared standard library and example models with 1, 2, 4 and 8 threads
// (wall time, the run's stage times, peak resident memory), the library alone up to linking, the
// re-check of a one-line edit of a user model and of library files (the pipeline bringing in every
// document downstream of the edit), one collection of the document collector over the library, the
// processor time of each validation rule over the library and models validated together, and the
// processor time of validating the long feature chain at four sizes, against the analysed library.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../tests/shared_models.hpp"
#include "basic_parser/document_graph.hpp"
#include "basic_parser/documents_gc.hpp"
#include "basic_parser/executor.hpp"
#include "sysml.pipeline/make_pipeline.hpp"
#include "sysml.sema/tests/analysed_library.hpp"
#include "testing/build_paths.hpp"
#include "testing/feature_chain.hpp"
#include "testing/growth.hpp"

namespace norvex::sysml {
namespace {

const std::filesystem::path shared = NORVEX_SHARED_DATA;

struct Source {
  std::filesystem::path path;
  std::string text;
  DocumentTier tier;
};

// The library as library documents (built, not validated), or as project documents (validated too).
std::vector<Source> load_sources(bool models, DocumentTier library_tier) {
  std::vector<Source> out;
  for (const auto& path : testing::model_files(shared / "sysml.library"))
    out.push_back({path, testing::read_text(path), library_tier});
  if (models)
    for (const auto& path : testing::model_files(shared / "models"))
      out.push_back({path, testing::read_text(path), DocumentTier::Project});
  return out;
}

const std::vector<Source>& sources(bool with_models) {
  static const std::vector<Source> library = load_sources(false, DocumentTier::StandardLibrary);
  static const std::vector<Source> everything = load_sources(true, DocumentTier::StandardLibrary);
  return with_models ? everything : library;
}

std::vector<Ref<SysMLDocument>> documents_of(const std::vector<Source>& list) {
  std::vector<Ref<SysMLDocument>> out;
  out.reserve(list.size());
  for (const Source& source : list)
    out.push_back(testing::model_document(source.path, source.text, source.tier));
  return out;
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double ms(std::chrono::microseconds t) { return static_cast<double>(t.count()) / 1000.0; }

ExecutionResult run(const Executor& executor, Schedule schedule) {
  return executor.run(std::move(schedule), {}).get();
}

// Arguments: worker count (0: every hardware thread), whether the example models join the library, and the
// cutoff.
void BM_Build(benchmark::State& state) {
  const std::size_t workers = state.range(0) == 0 ? std::thread::hardware_concurrency() : state.range(0);
  const auto& list = sources(state.range(1) != 0);
  ScheduleOptions options;
  options.cutoff = static_cast<BuildState>(state.range(2));
  Executor executor(workers);
  StageTimes sum;
  std::chrono::microseconds cpu{0};
  for (auto _ : state) {
    state.PauseTiming();
    auto documents = documents_of(list);
    auto handles = testing::handles_of(documents);
    auto pipeline = make_pipeline();
    auto schedule = pipeline->schedule({handles, {}, {}, {}, std::make_shared<DocumentGraph>()}, options);
    state.ResumeTiming();
    ExecutionResult result = run(executor, std::move(*schedule));
    state.PauseTiming();
    if (result.exception) state.SkipWithError("the run failed");
    sum.parse += result.total_times.parse;
    sum.sema += result.total_times.sema;
    sum.validate += result.total_times.validate;
    sum.total += result.total_times.total;
    for (const DocumentTimes& times : result.times) cpu += times.parse + times.ast + times.index;
    result = {};
    // Linked documents hold each other; untied, they are freed and the next round starts from the same
    // memory.
    testing::untie(documents);
    documents.clear();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["workers"] = static_cast<double>(workers);
  state.counters["documents"] = static_cast<double>(list.size());
  state.counters["parse_ms"] = ms(sum.parse) / n;
  state.counters["sema_ms"] = ms(sum.sema) / n;
  state.counters["validate_ms"] = ms(sum.validate) / n;
  state.counters["total_ms"] = ms(sum.total) / n;
  // Processor time of the parse phase's tasks, summed over documents.
  state.counters["parse_cpu_ms"] = ms(cpu) / n;
  state.counters["peak_rss_mib"] = peak_rss_mib();
}

BENCHMARK(BM_Build)
    ->ArgNames({"workers", "models", "cutoff"})
    ->Args({1, 1, static_cast<int>(BuildState::Validated)})
    ->Args({2, 1, static_cast<int>(BuildState::Validated)})
    ->Args({4, 1, static_cast<int>(BuildState::Validated)})
    ->Args({8, 1, static_cast<int>(BuildState::Validated)})
    ->Args({1, 0, static_cast<int>(BuildState::Built)})
    ->Args({2, 0, static_cast<int>(BuildState::Built)})
    ->Args({0, 0, static_cast<int>(BuildState::Built)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The built library (with every example model, or alone) and its graph, in which one file's line is
// edited back and forth.
struct EditedLibrary {
  Executor executor{std::thread::hardware_concurrency()};
  std::shared_ptr<DocumentGraph> graph = std::make_shared<DocumentGraph>();
  std::shared_ptr<Pipeline> pipeline = make_pipeline();
  std::vector<Ref<SysMLDocument>> documents;
  std::optional<Schedule> schedule;

  explicit EditedLibrary(bool with_models) : documents(documents_of(sources(with_models))) {
    auto handles = testing::handles_of(documents);
    ExecutionResult result = run(executor, std::move(*pipeline->schedule({handles, {}, {}, {}, graph}, {})));
    schedule = std::move(result.schedule);
  }

  SysMLDocument* find(std::string_view file_name) const {
    for (const auto& document : documents)
      if (document->url().path().ends_with(file_name)) return document.get();
    return nullptr;
  }

  // Appends or removes a comment at the end of the first line, then re-checks the document; the pipeline
  // brings in every document downstream of it. The documents re-checked.
  std::vector<std::string> edit_and_recheck(SysMLDocument& document, bool append) {
    {
      auto guard = document.text_document()->lock();
      std::string text(guard->text());
      const std::size_t end = text.find('\n');
      if (append) {
        text.insert(end, " // edited");
      } else if (const std::size_t mark = text.rfind(" // edited", end); mark != std::string::npos) {
        text.erase(mark, std::string_view(" // edited").size());
      }
      const TextDocumentEditUtf8 change{text, std::nullopt};
      guard->update(std::span(&change, 1));
    }
    document.set_build_state(BuildState::Changed);
    std::vector<basic_shared_document_t> changed{make_shared_document(document)};
    auto next = pipeline->schedule(std::move(*schedule), {changed, {}, {}, {}, graph}, {});
    ExecutionResult result = run(executor, std::move(*next));
    schedule = std::move(result.schedule);
    std::vector<std::string> names;
    for (const auto& entry : result.documents) names.push_back(entry.unsafe_get()->url().path());
    return names;
  }
};

EditedLibrary& edited_library(bool with_models) {
  if (with_models) {
    static EditedLibrary workspace(true);
    return workspace;
  }
  static EditedLibrary library(false);
  return library;
}

// One file of the library with every example model (all validated as the build of BM_Build with models
// does), edited and re-checked over and over. Argument: the file: 0 a user model that nothing depends on,
// 1 "ScalarValues.kerml", 2 "Parts.sysml".
void BM_EditRecheck(benchmark::State& state) {
  static constexpr std::array<std::string_view, 3> files{"/1a-Parts Tree.sysml", "/ScalarValues.kerml",
                                                         "/Parts.sysml"};
  EditedLibrary& library = edited_library(true);
  SysMLDocument* target = library.find(files.at(static_cast<std::size_t>(state.range(0))));
  if (target == nullptr) {
    state.SkipWithError("the file is not in the shared data");
    return;
  }
  bool append = true;
  std::vector<std::string> rechecked;
  for (auto _ : state) {
    rechecked = library.edit_and_recheck(*target, append);
    append = !append;
  }
  state.counters["rechecked"] = static_cast<double>(rechecked.size());
  state.counters["documents"] = static_cast<double>(library.documents.size());
  state.SetLabel(std::string(files.at(static_cast<std::size_t>(state.range(0))).substr(1)));
}

BENCHMARK(BM_EditRecheck)
    ->ArgNames({"file"})
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Every library file edited and re-checked once (and once more to restore it): the worst re-check.
void BM_EditRecheckWorstFile(benchmark::State& state) {
  EditedLibrary& library = edited_library(false);
  struct Recheck {
    double ms = 0;
    std::size_t rechecked = 0;
    std::string file;
  };
  std::vector<Recheck> all;
  for (auto _ : state) {
    all.clear();
    for (const auto& document : library.documents) {
      const auto start = std::chrono::steady_clock::now();
      const auto rechecked = library.edit_and_recheck(*document, true);
      const double elapsed =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      library.edit_and_recheck(*document, false);
      all.push_back({elapsed, rechecked.size(),
                     std::filesystem::path(std::string(document->url().path())).filename().string()});
    }
  }
  if (all.empty()) return;
  std::ranges::sort(all, {}, &Recheck::ms);
  const Recheck& worst = all.back();
  const Recheck& median = all[all.size() / 2];
  state.counters["worst_ms"] = worst.ms;
  state.counters["worst_rechecked"] = static_cast<double>(worst.rechecked);
  state.counters["median_ms"] = median.ms;
  state.counters["median_rechecked"] = static_cast<double>(median.rechecked);
  state.counters["best_ms"] = all.front().ms;
  state.counters["best_rechecked"] = static_cast<double>(all.front().rechecked);
  state.SetLabel(fmt::format("worst {}, median {}, best {}", worst.file, median.file, all.front().file));
}

BENCHMARK(BM_EditRecheckWorstFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One collection of the document collector over the built library, held from outside (so every
// document is reachable): counting, marking and classifying every document. Arguments: whether the
// collection runs as a task graph on an executor of every hardware thread.
void BM_CollectLibrary(benchmark::State& state) {
  auto documents = documents_of(sources(false));
  {
    auto handles = testing::handles_of(documents);
    ScheduleOptions options;
    options.validation_timing = ValidationTiming::Never;
    Executor executor(std::thread::hardware_concurrency());
    if (run(executor, std::move(*make_pipeline()->schedule({handles, {}, {}, {}, {}}, options))).exception)
      state.SkipWithError("the run failed");
  }
  DocumentsGC gc;
  if (state.range(0) != 0) gc.set_executor(Executor(std::thread::hardware_concurrency()));
  for (const auto& document : documents) gc.track(make_shared_document(*document));
  GCStats stats;
  for (auto _ : state) stats = gc.collect();
  if (stats.reachable != documents.size()) state.SkipWithError("a held document was not reachable");
  state.counters["documents"] = static_cast<double>(documents.size());
  testing::untie(documents);
}

BENCHMARK(BM_CollectLibrary)->ArgNames({"executor"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A rule that adds up the processor time its runs take on the threads that run it.
class TimedRule final : public ValidationRule {
 public:
  TimedRule(std::shared_ptr<ValidationRule> inner, const DocumentationUrlFn& urls)
      : ValidationRule(inner->info(), inner->node_filter(), &urls), inner_{std::move(inner)} {}

  const void* target(const std::type_info& type) const noexcept override { return inner_->target(type); }
  double ms() const noexcept { return static_cast<double>(nanoseconds_.load()) / 1e6; }

 private:
  static std::uint64_t thread_cpu_ns() noexcept {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
  }
  void vvalidate(const BasicValidationContext& context) const override {
    const std::uint64_t start = thread_cpu_ns();
    inner_->validate(context);
    nanoseconds_ += thread_cpu_ns() - start;
  }

  std::shared_ptr<ValidationRule> inner_;
  mutable std::atomic<std::uint64_t> nanoseconds_{0};
};

// Replaces every rule of the registry (under its main code) with a timed one; the registry is not shared
// yet. Returns the timed rules.
std::vector<std::shared_ptr<TimedRule>> time_rules(ValidationRegistryHolder& holder) {
  auto& registry = holder.unsafe_get();
  std::vector<std::shared_ptr<ValidationRule>> rules;
  for (const auto& [code, rule] : registry)
    if (rule->info().code == code) rules.push_back(rule);
  std::vector<std::shared_ptr<TimedRule>> timed;
  for (const auto& rule : rules) {
    registry.erase(rule->info().code);
    timed.push_back(std::make_shared<TimedRule>(rule, registry.documentation_url_fn()));
    registry.add(timed.back());
  }
  return timed;
}

// The library (validated as project documents) and every model, on every hardware thread, once: the
// validation stage's time and the five rules that take the most processor time, summed over both
// languages' registries.
void BM_RuleCosts(benchmark::State& state) {
  static const std::vector<Source> list = load_sources(true, DocumentTier::Project);
  std::map<std::string, double> by_code;
  double validate_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PipelineOptions options;
    auto timed = time_rules(*options.kerml_rules);
    for (auto& rule : time_rules(*options.sysml_rules)) timed.push_back(std::move(rule));
    auto documents = documents_of(list);
    auto handles = testing::handles_of(documents);
    auto pipeline = make_pipeline(options);
    auto schedule = pipeline->schedule({handles, {}, {}, {}, std::make_shared<DocumentGraph>()}, {});
    Executor executor(std::thread::hardware_concurrency());
    state.ResumeTiming();
    ExecutionResult result = run(executor, std::move(*schedule));
    state.PauseTiming();
    if (result.exception) state.SkipWithError("the run failed");
    validate_ms += ms(result.total_times.validate);
    for (const auto& rule : timed) by_code[std::string(rule->info().code.view())] += rule->ms();
    result = {};
    testing::untie(documents);
    state.ResumeTiming();
  }
  std::vector<std::pair<double, std::string>> costs;
  double total = 0;
  for (const auto& [code, cost] : by_code) {
    costs.emplace_back(cost, code);
    total += cost;
  }
  std::ranges::sort(costs, std::greater{});
  const double n = static_cast<double>(state.iterations());
  std::string label;
  for (std::size_t i = 0; i < std::min<std::size_t>(5, costs.size()); ++i)
    label += fmt::format("{}{} {:.1f} ms", i == 0 ? "" : ", ", costs[i].second, costs[i].first / n);
  state.SetLabel(label);
  state.counters["documents"] = static_cast<double>(list.size());
  state.counters["validate_ms"] = validate_ms / n;
  state.counters["rules_cpu_ms"] = total / n;
}

BENCHMARK(BM_RuleCosts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The processor time of every rule of both registries over the long feature chain, one document built,
// linked and analysed against the library by the pipeline on one worker, at 12.5, 25, 50 and 100 KB, and
// the growth per doubling of its length (linear: about 2). Each size keeps its fastest run.
void BM_ValidateFeatureChain(benchmark::State& state) {
  auto& lib = testing::analysed_library();
  const Executor executor(1);
  const auto& sizes = norvex::testing::feature_chain_sizes;
  norvex::testing::DoublingTimes times(std::size(sizes));
  std::size_t diagnostics = 0;
  for (auto _ : state) {
    double total = 0;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      PipelineOptions options;
      options.static_index = lib.index->clone();
      options.lib = lib.cache;
      options.refresh_library = {};
      auto timed = time_rules(*options.kerml_rules);
      for (auto& rule : time_rules(*options.sysml_rules)) timed.push_back(std::move(rule));
      std::vector<Ref<SysMLDocument>> documents{testing::model_document(
          "/bench/chain.sysml", norvex::testing::feature_chain(sizes[i]), DocumentTier::Project)};
      auto handles = testing::handles_of(documents);
      ExecutionResult result =
          run(executor, std::move(*make_pipeline(options)->schedule({handles, {}, {}, {}, {}}, {})));
      if (result.exception) state.SkipWithError("the run failed");
      double rules_ms = 0;
      for (const auto& rule : timed) rules_ms += rule->ms();
      times.record(i, rules_ms / 1e3);
      total += rules_ms / 1e3;
      diagnostics = result.diagnostics[0].size();
      result = {};
      testing::untie(documents, lib.documents);
    }
    state.SetIterationTime(total);
  }
  norvex::testing::write_growth_counters(state.counters, sizes, times);
  state.counters["diagnostics_100k"] = static_cast<double>(diagnostics);
}

BENCHMARK(BM_ValidateFeatureChain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
}  // namespace norvex::sysml
