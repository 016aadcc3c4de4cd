// Running schedules with fake stages: build states, document states and outcomes, signals, diagnostics
// and times, invalidation over a document graph, cancellation and exceptions, on pools of one and of
// several workers.

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <boost/system/system_error.hpp>
#include <chrono>
#include <stop_token>
#include <thread>

#include "basic_parser/document_graph.hpp"
#include "basic_parser/executor.hpp"
#include "basic_parser/pipeline.hpp"
#include "pipeline_fakes.hpp"

namespace norvex {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class PipelineRun : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    script->registry = registry_of({reporting_rule("rule-b", 40), reporting_rule("rule-a", 4)});
    pipeline = make_pipeline({"kerml", "sysml"});
    pipeline->document_parsed().connect(
        [this](Ref<BasicDocument> d, std::span<const Diagnostic>) { signals.add("parsed " + name_of(*d)); });
    pipeline->documents_parsed().connect([this](std::span<const basic_shared_document_t> d) {
      signals.add(fmt::format("all parsed {}", d.size()));
    });
    pipeline->document_linked().connect(
        [this](Ref<BasicDocument> d, std::span<const Diagnostic>) { signals.add("linked " + name_of(*d)); });
    pipeline->documents_linked().connect([this](std::span<const basic_shared_document_t> d) {
      signals.add(fmt::format("all linked {}", d.size()));
    });
    pipeline->document_validated().connect(
        [this](Ref<const BasicDocument> d, std::span<const Diagnostic> list) {
          signals.add("validated " + name_of(*d));
          EXPECT_TRUE(std::ranges::is_sorted(list, {}, [](const Diagnostic& x) { return x.segment.offset; }));
        });
    pipeline->documents_validated().connect([this](std::span<const basic_shared_document_t> d) {
      signals.add(fmt::format("all validated {}", d.size()));
    });
  }

  std::shared_ptr<Pipeline> make_pipeline(std::vector<std::string> languages) {
    PipelineBuilder builder;
    for (const std::string& language : languages) {
      builder =
          std::move(builder).add_language(StringID(language), [s = script] { return make_fake_stages(s); });
    }
    return std::move(builder).build();
  }

  ExecutionResult run(Schedule schedule, std::stop_token stop = {}) {
    auto future = executor.run(std::move(schedule), std::move(stop));
    EXPECT_EQ(future.wait_for(60s), std::future_status::ready);
    return future.get();
  }

  ExecutionResult build(const ScheduleDocuments& documents, ScheduleOptions options = {}) {
    auto schedule = pipeline->schedule(documents, std::move(options));
    EXPECT_TRUE(schedule.has_value());
    return run(std::move(*schedule));
  }

  Executor executor{GetParam()};
  std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
  std::shared_ptr<Pipeline> pipeline;
  EventLog signals;
};

std::vector<basic_shared_document_t> handles(std::initializer_list<BasicDocument*> documents) {
  std::vector<basic_shared_document_t> out;
  for (BasicDocument* document : documents) out.push_back(handle_of(*document));
  return out;
}

std::vector<std::uint64_t> offsets(const std::vector<Diagnostic>& list) {
  std::vector<std::uint64_t> out;
  for (const Diagnostic& d : list) out.push_back(d.segment.offset);
  return out;
}

TEST_P(PipelineRun, FullBuildCompletesEveryStage) {
  auto a = fake_document("a"), b = fake_document("b"), k = fake_document("k", "kerml");
  auto docs = handles({a.get(), b.get(), k.get()});
  ExecutionResult result = build({docs, {}, {}, {}, nullptr});
  EXPECT_FALSE(result.exception);
  ASSERT_TRUE(result.schedule.has_value());
  ASSERT_EQ(result.documents.size(), 3u);
  ASSERT_EQ(result.diagnostics.size(), 3u);
  ASSERT_EQ(result.times.size(), 3u);
  for (auto* document : {a.get(), b.get(), k.get()}) {
    EXPECT_EQ(document->build_state(), BuildState::Validated);
    EXPECT_EQ(document->document_state(), DocumentState::Completed);
    EXPECT_EQ(document->version().sema, 1u);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(offsets(result.diagnostics[i].parser), (std::vector<std::uint64_t>{10, 20, 30}));
    EXPECT_EQ(offsets(result.diagnostics[i].sema), (std::vector<std::uint64_t>{3, 7}));
    EXPECT_EQ(offsets(result.diagnostics[i].validation), (std::vector<std::uint64_t>{4, 40}));
    EXPECT_EQ(result.times[i].sema_group, 0u);
    EXPECT_EQ(result.times[i].sema, result.times[0].sema);
    EXPECT_EQ(std::get<StringID>(*result.diagnostics[i].validation[0].code).view(), "rule-a");
  }
  // One slice links "kerml" and "sysml" together; each language collects its rules once.
  EXPECT_EQ(script->log.count("resolve"), 1u);
  EXPECT_EQ(script->log.count("collect"), 2u);
  EXPECT_EQ(script->log.count("parse "), 3u);
  EXPECT_EQ(script->log.count("index "), 3u);
  EXPECT_GE(script->log.count("cache"), 2u);
  for (auto [prefix, count] : {std::pair{"parsed ", 3u},
                               {"all parsed 3", 1u},
                               {"linked ", 3u},
                               {"all linked 3", 1u},
                               {"validated ", 3u},
                               {"all validated 3", 1u}}) {
    EXPECT_EQ(signals.count(prefix), count) << prefix;
  }
  EXPECT_GT(result.total_times.total.count(), 0);
  EXPECT_TRUE(result.schedule->data().parse_documents.empty());
  EXPECT_TRUE(result.schedule->data().validate_documents.empty());

  // The schedule comes back for reuse: nothing left to do, the stage sets are kept.
  const int stage_sets = script->stage_sets.load();
  script->log.clear();
  auto again = pipeline->schedule(std::move(*result.schedule), {docs, {}, {}, {}, nullptr}, {});
  ASSERT_TRUE(again);
  ExecutionResult second = run(std::move(*again));
  EXPECT_FALSE(second.exception);
  EXPECT_EQ(script->log.count("parse "), 0u);
  EXPECT_EQ(script->log.count("resolve"), 0u);
  EXPECT_EQ(script->stage_sets.load(), stage_sets);
  EXPECT_EQ(a->document_state(), DocumentState::Completed);
  EXPECT_EQ(second.times[0].sema_group, std::nullopt);
  EXPECT_TRUE(second.diagnostics[0].empty());
}

// How far a run gets, and how it ends, by cutoff, timing and what fails.
struct OutcomeCase {
  const char* name;
  BuildState cutoff;
  ValidationTiming timing;
  enum class Fault { none, build, resolve, rule, final_rule, stop } fault;
  DocumentState state;
  BuildState reached;
  bool exception;
};

class PipelineOutcome : public ::testing::TestWithParam<std::tuple<std::size_t, OutcomeCase>> {};

TEST_P(PipelineOutcome, StatesAndExceptions) {
  const auto& [workers, c] = GetParam();
  using Fault = OutcomeCase::Fault;
  Executor executor(workers);
  auto script = std::make_shared<FakeScript>();
  std::stop_source stop;
  std::vector<std::shared_ptr<ValidationRule>> rules{reporting_rule("rule", 1)};
  if (c.fault == Fault::build)
    script->on_build = [](BasicDocument&) { throw std::runtime_error("build failed"); };
  if (c.fault == Fault::resolve)
    script->on_resolve = [](auto) { throw std::runtime_error("resolve failed"); };
  if (c.fault == Fault::rule) {
    rules.push_back(
        std::make_shared<FakeRule>("bad", [](const auto&) { throw std::runtime_error("rule failed"); }));
  }
  if (c.fault == Fault::final_rule) {
    rules.push_back(std::make_shared<FakeRule>(
        "bad", [](const auto&) { throw std::runtime_error("final failed"); }, 0));
  }
  if (c.fault == Fault::stop) script->on_resolve = [&stop](auto) { stop.request_stop(); };
  script->registry = registry_of(rules);
  auto pipeline = std::move(PipelineBuilder{}.add_language(StringID("sysml"), [script] {
                    return make_fake_stages(script);
                  })).build();
  auto a = fake_document("a"), b = fake_document("b");
  auto docs = handles({a.get(), b.get()});
  int before = 0, after = 0, finished = 0;
  bool was_cancelled = false;
  ScheduleOptions options;
  options.cutoff = c.cutoff;
  options.validation_timing = c.timing;
  options.before_final_validation = [&] { ++before; };
  options.after_final_validation = [&] { ++after; };
  options.on_finished = [&](ExecutionResult& result, bool cancelled) {
    ++finished;
    was_cancelled = cancelled;
    EXPECT_EQ(a->document_state(), c.state);
    EXPECT_EQ(static_cast<bool>(result.exception), c.exception);
  };
  auto schedule = pipeline->schedule({docs, {}, {}, {}, nullptr}, std::move(options));
  ASSERT_TRUE(schedule);
  auto future = executor.run(std::move(*schedule), stop.get_token());
  ASSERT_EQ(future.wait_for(60s), std::future_status::ready);
  ExecutionResult result = future.get();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(was_cancelled, c.fault == Fault::stop);
  for (auto* document : {a.get(), b.get()}) {
    EXPECT_EQ(document->document_state(), c.state);
    EXPECT_EQ(document->build_state(), c.reached);
  }
  EXPECT_EQ(static_cast<bool>(result.exception), c.exception);
  // The hooks come in pairs whenever final validation started, also when it failed.
  EXPECT_EQ(before, after);
  if (c.fault == Fault::final_rule || (c.fault == Fault::none && c.reached == BuildState::Validated))
    EXPECT_EQ(after, 1);
  if (c.fault == Fault::stop) {
    try {
      std::rethrow_exception(result.exception);
    } catch (const boost::system::system_error& error) {
      EXPECT_EQ(error.code(), boost::system::errc::operation_canceled);
    }
  }
  EXPECT_EQ(result.documents.size(), 2u);
  EXPECT_EQ(result.diagnostics.size(), 2u);
}

using BS = BuildState;
using Fault = OutcomeCase::Fault;
constexpr auto OnType = ValidationTiming::OnType;

INSTANTIATE_TEST_SUITE_P(
    Pipeline, PipelineOutcome,
    ::testing::Combine(
        ::testing::Values(std::size_t{1}, std::size_t{4}),
        ::testing::Values(
            OutcomeCase{"Full", BS::Validated, OnType, Fault::none, DocumentState::Completed, BS::Validated,
                        false},
            // Without a final validation step a run that failed nothing is complete up to its cutoff.
            OutcomeCase{"CutoffBuilt", BS::Built, OnType, Fault::none, DocumentState::Completed, BS::Built,
                        false},
            OutcomeCase{"CutoffIndexed", BS::Indexed, OnType, Fault::none, DocumentState::Completed,
                        BS::Indexed, false},
            OutcomeCase{"TimingNever", BS::Validated, ValidationTiming::Never, Fault::none,
                        DocumentState::Completed, BS::Built, false},
            OutcomeCase{"BuildThrows", BS::Validated, OnType, Fault::build, DocumentState::Error, BS::None,
                        true},
            OutcomeCase{"ResolveThrows", BS::Validated, OnType, Fault::resolve, DocumentState::Error,
                        BS::Indexed, true},
            OutcomeCase{"RuleThrows", BS::Validated, OnType, Fault::rule, DocumentState::Error, BS::Built,
                        true},
            OutcomeCase{"FinalRuleThrows", BS::Validated, OnType, Fault::final_rule, DocumentState::Error,
                        BS::Built, true},
            OutcomeCase{"StopDuringLinking", BS::Validated, OnType, Fault::stop, DocumentState::Cancelled,
                        BS::Built, true})),
    [](const auto& info) {
      return fmt::format("{}_{}workers", std::get<1>(info.param).name, std::get<0>(info.param));
    });

TEST_P(PipelineRun, StopBeforeTheRunRunsNoTask) {
  auto a = fake_document("a");
  auto docs = handles({a.get()});
  std::stop_source stop;
  stop.request_stop();
  bool cancelled = false;
  ScheduleOptions options;
  options.on_finished = [&](ExecutionResult&, bool c) { cancelled = c; };
  auto schedule = pipeline->schedule({docs, {}, {}, {}, nullptr}, std::move(options));
  ExecutionResult result = run(std::move(*schedule), stop.get_token());
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(script->log.events().empty());
  EXPECT_EQ(a->document_state(), DocumentState::Cancelled);
  EXPECT_EQ(a->build_state(), BuildState::None);
  EXPECT_TRUE(result.exception);
  EXPECT_GT(result.total_times.total.count(), 0);
  EXPECT_EQ(result.times[0].sema_group, 0u);
}

TEST_P(PipelineRun, EmptyScheduleIsReadyAtOnce) {
  bool called = false;
  Schedule empty;
  empty.options().on_finished = [&](ExecutionResult&, bool) { called = true; };
  auto future = executor.run(std::move(empty), {});
  ASSERT_EQ(future.wait_for(0s), std::future_status::ready);
  ExecutionResult result = future.get();
  EXPECT_TRUE(result.schedule.has_value());
  EXPECT_TRUE(result.documents.empty());
  EXPECT_EQ(result.total_times.total.count(), 0);
  EXPECT_FALSE(result.exception);
  EXPECT_FALSE(called);
}

TEST_P(PipelineRun, CompletionCallbackMayTakeTheSchedule) {
  auto a = fake_document("a");
  auto docs = handles({a.get()});
  std::optional<Schedule> taken;
  ScheduleOptions options;
  options.on_finished = [&](ExecutionResult& result, bool) { taken = std::move(result.schedule); };
  ExecutionResult result = build({docs, {}, {}, {}, nullptr}, std::move(options));
  EXPECT_FALSE(result.schedule.has_value() && result.schedule->has_data());
  ASSERT_TRUE(taken.has_value());
  EXPECT_TRUE(taken->has_data());
}

// a <- b <- c: b depends on a, c on b; d stands apart. Editing a resets it fully and invalidates every
// document downstream of it, whoever the re-check names: b and c are relinked with a in one slice, d is
// left alone.
TEST_P(PipelineRun, InvalidationReachesEveryTransitiveDependent) {
  auto graph = std::make_shared<DocumentGraph>();
  auto a = fake_document("a"), b = fake_document("b"), c = fake_document("c"), d = fake_document("d");
  b->refer_to(*a);
  c->refer_to(*b);
  auto all = handles({a.get(), b.get(), c.get(), d.get()});
  ASSERT_FALSE(build({all, {}, {}, {}, graph}).exception);
  EXPECT_TRUE(graph->contains(a.get()));

  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
  auto logger = std::make_shared<spdlog::logger>("run", sink);
  logger->set_level(spdlog::level::trace);
  logger->set_pattern("%v");
  const auto names = [](const ExecutionResult& result) {
    std::vector<std::string> out;
    for (const auto& entry : result.documents) out.push_back(name_of(*entry.unsafe_get()));
    return out;
  };
  const auto relinked_after_a = [&] {
    const auto events = script->log.events();
    const auto at = [&](std::string_view event) { return std::ranges::find(events, event) - events.begin(); };
    // The edited document's model goes before its dependents lose their links, whatever the workers.
    EXPECT_LT(at("unindex a"), at("unlink b"));
    EXPECT_LT(at("unindex a"), at("unlink c"));
    EXPECT_LT(at("unlink c"), static_cast<std::ptrdiff_t>(events.size()));
    EXPECT_EQ(script->log.count("unlink d"), 0u);
    EXPECT_EQ(script->log.count("resolve"), 1u);
    EXPECT_EQ(script->log.count("parse "), 1u);
    for (auto* document : {a.get(), b.get(), c.get(), d.get()})
      EXPECT_EQ(document->build_state(), BuildState::Validated);
  };

  struct Case {
    const char* name;
    std::vector<BasicDocument*> documents;
    std::vector<BasicDocument*> invalidated;
    std::vector<std::string> scheduled;
  };
  // Only the edit; with the direct dependent named; with the last dependent named among the documents.
  for (const Case& recheck : {Case{"edit only", {a.get()}, {}, {"a", "b", "c"}},
                              Case{"direct dependent", {a.get()}, {b.get()}, {"a", "b", "c"}},
                              Case{"built dependent", {a.get(), c.get()}, {}, {"a", "c", "b"}}}) {
    SCOPED_TRACE(recheck.name);
    script->log.clear();
    a->set_build_state(BuildState::Changed);
    std::vector<basic_shared_document_t> edited, invalidated;
    for (BasicDocument* document : recheck.documents) edited.push_back(handle_of(*document));
    for (BasicDocument* document : recheck.invalidated) invalidated.push_back(handle_of(*document));
    ScheduleOptions options;
    options.logger = logger;
    ExecutionResult result = build({edited, invalidated, {}, {}, graph}, std::move(options));
    EXPECT_FALSE(result.exception);
    EXPECT_EQ(names(result), recheck.scheduled);
    relinked_after_a();
  }
  const auto lines = sink->last_formatted();
  const auto has = [&](std::string_view line) {
    return std::ranges::find(lines, std::string(line) + "\n") != lines.end();
  };
  EXPECT_TRUE(has("Collecting documents downstream via graph"));
  EXPECT_TRUE(has("Done collecting 3 documents downstream via graph"));
  EXPECT_TRUE(has("Invalidated sema " + fmt::format("{}", static_cast<const void*>(c.get()))));
  EXPECT_TRUE(has("Invalidation completed"));
  EXPECT_TRUE(has("Done validation"));

  // Removing a document resets it and erases it from the graph; it is not built.
  script->log.clear();
  auto gone = handles({c.get()});
  ExecutionResult result = build({{}, {}, {}, gone, graph});
  EXPECT_FALSE(result.exception);
  EXPECT_EQ(c->build_state(), BuildState::None);
  EXPECT_FALSE(graph->contains(c.get()));
  EXPECT_TRUE(result.documents.empty());
}

TEST_P(PipelineRun, CyclesInTheGraphEnd) {
  auto graph = std::make_shared<DocumentGraph>();
  auto a = fake_document("a"), b = fake_document("b");
  a->refer_to(*b);
  b->refer_to(*a);
  auto all = handles({a.get(), b.get()});
  ASSERT_FALSE(build({all, {}, {}, {}, graph}).exception);
  a->set_build_state(BuildState::Changed);
  auto edited = handles({a.get()});
  ExecutionResult result = build({edited, {}, {}, {}, graph});
  EXPECT_FALSE(result.exception);
  EXPECT_EQ(a->build_state(), BuildState::Validated);
}

TEST_P(PipelineRun, MixedModelTypesAreNotLinkedTogether) {
  PipelineBuilder builder;
  pipeline = std::move(std::move(builder).add_language(StringID("sysml"),
                                                       [s = script] { return make_fake_stages(s); }))
                 .add_language(StringID("other"), [s = script] { return make_fake_stages<OtherModel>(s); })
                 .build();
  auto a = fake_document("a");
  auto o = fake_document<OtherModel>("o", "other");
  auto docs = handles({a.get(), o.get()});
  ExecutionResult result = build({docs, {}, {}, {}, nullptr});
  ASSERT_TRUE(result.exception);
  try {
    std::rethrow_exception(result.exception);
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Heterogeneous linking is not supported (languages sysml and other)!");
  }
  EXPECT_EQ(a->build_state(), BuildState::Indexed);
  EXPECT_EQ(o->build_state(), BuildState::Indexed);
  EXPECT_EQ(a->document_state(), DocumentState::Error);
  // Every lock was released.
  EXPECT_TRUE(a->mutex().try_lock());
  a->mutex().unlock();
}

// Two schedules over the same documents, one re-checking them while the other links them, many times:
// both lock in address order, so neither waits on the other in a cycle.
TEST_P(PipelineRun, OverlappingSchedulesDoNotDeadlock) {
  std::vector<Ref<TestDocument<>>> documents;
  std::vector<basic_shared_document_t> all;
  for (char n = 'a'; n <= 'h'; ++n) {
    documents.push_back(fake_document(std::string(1, n)));
    all.push_back(handle_of(*documents.back()));
  }
  auto graph = std::make_shared<DocumentGraph>();
  for (std::size_t i = 1; i < documents.size(); ++i) documents[i]->refer_to(*documents[i - 1]);
  ASSERT_FALSE(build({all, {}, {}, {}, graph}).exception);
  const std::span<const basic_shared_document_t> reversed_half(all.data() + 4, 4);
  for (int round = 0; round < 20; ++round) {
    auto first = pipeline->schedule({{}, all, {}, {}, graph}, {});
    auto second = pipeline->schedule({{}, {}, reversed_half, {}, graph}, {});
    auto f1 = executor.run(std::move(*first), {});
    auto f2 = executor.run(std::move(*second), {});
    ASSERT_EQ(f1.wait_for(60s), std::future_status::ready);
    ASSERT_EQ(f2.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(f1.get().exception);
    EXPECT_FALSE(f2.get().exception);
  }
}

INSTANTIATE_TEST_SUITE_P(Pipeline, PipelineRun, ::testing::Values(std::size_t{1}, std::size_t{4}),
                         [](const auto& info) { return fmt::format("{}workers", info.param); });

}  // namespace
}  // namespace norvex
