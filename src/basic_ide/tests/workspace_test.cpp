// The workspace manager over fake pipeline stages: recording edits, waiting requests and their
// resumption per level, debounced and cancelled writes, multi-build writes, closes, moves, and failed
// writes.

#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>
#include <gsl/narrow>
#include <limits>
#include <string>
#include <vector>

#include "basic_ide/tests/workspace_support.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::ide {
namespace {

using namespace testing;

std::string edit_texts(const TrackedDocument& entry) {
  std::string out;
  for (const PendingEdit& edit : entry.work->edits) {
    if (!out.empty()) out += ",";
    out.append(entry.work->edit_text.data() + edit.text_begin, edit.text_end - edit.text_begin);
  }
  return out;
}

TEST(WorkspaceEdits, RecordedEditsFollowTheirVersions) {
  struct Call {
    std::optional<std::uint64_t> version;
    std::vector<std::string_view> texts;
  };
  struct Case {
    std::vector<Call> calls;
    std::string order;
    std::optional<std::uint64_t> edit_version;
  };
  const Case cases[] = {
      {{{7, {"a"}}, {5, {"b"}}, {std::nullopt, {"c"}}}, "b,a,c", 7},
      {{{std::nullopt, {"a", "b"}}, {std::nullopt, {"c"}}}, "a,b,c", std::nullopt},
      {{{3, {"a", "b"}}, {1, {"c", "d"}}, {2, {"e"}}}, "c,d,e,a,b", 3},
  };
  for (const Case& c : cases) {
    TrackedDocument entry;
    for (const Call& call : c.calls) {
      std::vector<TextDocumentEditUtf8> edits;
      for (auto text : call.texts) edits.push_back({text, std::nullopt});
      WorkspaceManagerInternal::record_edits(entry, call.version, edits);
    }
    EXPECT_EQ(edit_texts(entry), c.order);
    EXPECT_EQ(entry.work->edit_version, c.edit_version);
  }
}

TEST(WorkspaceEdits, ARangeBeyond32BitsRejectsTheWholeCall) {
  constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::uint64_t value;
    bool accepted;
  };
  for (const Case c : {Case{limit, true}, Case{limit + 1, false}}) {
    TrackedDocument entry;
    const TextDocumentEditUtf16 edits[] = {
        {"ok", RangeUtf16{{0, 0}, {0, 1}}},
        {"far", RangeUtf16{{0, 0}, {c.value, 0}}},
    };
    if (c.accepted) {
      WorkspaceManagerInternal::record_edits(entry, 4, edits);
      ASSERT_EQ(entry.work->edits.size(), 2u);
      EXPECT_EQ(entry.work->edits[1].range->at(2), limit);
      EXPECT_EQ(entry.work->edits[1].encoding, 1);
    } else {
      EXPECT_THROW(WorkspaceManagerInternal::record_edits(entry, 4, edits), gsl::narrowing_error);
      // Nothing of the call stays: not the edit before the rejected one, nor its version.
      const bool nothing = !entry.work || (entry.work->edits.empty() && entry.work->edit_text.empty() &&
                                           !entry.work->edit_version);
      EXPECT_TRUE(nothing) << edit_texts(entry);
    }
  }
}

std::string names(const DocumentSet& set) {
  std::vector<std::string> out;
  for (const auto& document : set) out.push_back(name_of(*document));
  std::ranges::sort(out);
  std::string text;
  for (const auto& name : out) text += (text.empty() ? "" : " ") + name;
  return text;
}

// Records every submitted pair as "first | second".
class SetsContext final : public WorkspaceLifecycleContext {
 public:
  const Executor& executor() const override { return executor_; }
  void open(TextDocumentData, DocumentTier) override {}
  void unload(std::span<const Ref<BasicDocument>>) override {}
  void submit(DocumentSetPair pair) override {
    pairs.push_back(names(pair.first) + " | " + names(pair.second));
  }

  std::vector<std::string> pairs;

 private:
  Executor executor_{1};
};

TEST(WorkspaceLifecycles, ConservativeAnalysisPutsDependentsUpAgain) {
  auto graph = std::make_shared<DocumentGraph>();
  auto a = new_test_document("file:///w/a.sysml", true), b = new_test_document("file:///w/b.sysml", true),
       c = new_test_document("file:///w/c.sysml", true), d = new_test_document("file:///w/d.sysml", true);
  // a and b depend on each other; c depends on a; d depends on c.
  a->refer_to(*b);
  b->refer_to(*a);
  c->refer_to(*a);
  d->refer_to(*c);
  for (auto* document : {a.get(), b.get(), c.get(), d.get()}) graph->update_document(handle_of(*document));
  struct Case {
    std::vector<Ref<BasicDocument>> changed, closed;
    std::vector<std::string> pairs;
  };
  const Case cases[] = {
      {{a}, {}, {"b | b", "c | "}},
      {{a, c}, {}, {"b | b c", "d | "}},
      {{}, {c}, {" | ", "d | "}},
      {{}, {}, {" | ", " | "}},
  };
  auto lifecycle = make_conservative_sema_lifecycle(graph);
  for (const Case& c : cases) {
    SetsContext context;
    EXPECT_FALSE(lifecycle->before_build(context, c.changed, c.closed, {}).has_future());
    EXPECT_EQ(context.pairs, c.pairs);
  }
  EXPECT_FALSE(lifecycle->can_close(a));
  EXPECT_TRUE(make_independent_lifecycle()->can_close(a));
  // Documents without references leave nothing unresolved behind.
  SetsContext context;
  MaybeFuture<void> checked =
      lifecycle->on_build(context.executor(), std::vector{handle_of(*a), handle_of(*d)}, {});
  ASSERT_TRUE(checked.has_future());
  checked.get();
  EXPECT_FALSE(lifecycle->before_build(context, {}, {}, {}).has_future());
  EXPECT_EQ(context.pairs, (std::vector<std::string>{" | ", " | "}));
  graph->clear();
  for (auto* document : {a.get(), b.get(), c.get(), d.get()}) document->depends_on.clear();
}

TEST_F(WorkspaceTest, AnEmptyPairIsKeptForReuseOnlyBehindOthers) {
  auto& ctx = manager->write_data.ctx;
  auto a = add("a");
  ctx.submit({});
  EXPECT_EQ(ctx.submitted_sets.size(), 1u);
  DocumentSetPair full;
  full.first.insert(a);
  ctx.submit(std::move(full));
  ctx.submit({});
  EXPECT_EQ(ctx.submitted_sets.size(), 2u);
  EXPECT_EQ(ctx.submitted_count, 2u);
  EXPECT_EQ(ctx.spare_sets.size(), 1u);
  ctx.take_sets();
  EXPECT_TRUE(ctx.spare_sets.empty());
  ctx.reset();
  EXPECT_EQ(ctx.spare_sets.size(), 2u);
  EXPECT_EQ(ctx.submitted_count, 0u);
  EXPECT_TRUE(ctx.take_sets().first.empty());
}

class WorkspaceContract : public ContractCapture {};

TEST_F(WorkspaceContract, AnInlineCoroutineExecutorIsRefused) {
  auto failure = expect_contract_failure([] {
    WorkspaceFeatures features{.coro_executor = coro::InlineExecutor::instance()};
    WorkspaceManagerInternal manager(std::move(features), WorkspaceOptions{});
  });
  EXPECT_EQ(failure.condition,
            "Precondition failed: dynamic_cast<coro::InlineExecutor*>(&*features.coro_executor) == nullptr");
  EXPECT_EQ(failure.message,
            "Inline coroutine executor is not supported, it may lead to deadlocks when resuming coroutines "
            "while holding locks");
}

TEST_F(WorkspaceTest, ConstructionFillsDefaults) {
  EXPECT_EQ(manager->close_delay, 100);
  EXPECT_EQ(manager->write_delay, 5);
  EXPECT_NE(manager->features.graph, nullptr);
  EXPECT_EQ(manager->features.timers, timers);
  WorkspaceFeatures bare{.executor = executor, .coro_executor = coro_executor};
  WorkspaceOptions options{.close_delay = 7ms, .write_delay = 9ms};
  auto other = std::make_shared<WorkspaceManagerInternal>(std::move(bare), options);
  EXPECT_EQ(other->close_delay, 7);
  EXPECT_EQ(other->write_delay, 9);
  EXPECT_NE(other->features.timers, nullptr);
  EXPECT_NE(other->features.graph, nullptr);
}

TEST_F(WorkspaceTest, RequestsThatNeedNoWaitCompleteAtOnce) {
  auto a = add("a");
  auto missing = get("nowhere", RequestLevel::Validated);
  ASSERT_EQ(missing.status(), result_status::value);
  EXPECT_FALSE(missing.get().has_value());
  // Not tracked: nothing to wait for.
  auto untracked = get("a", RequestLevel::Validated);
  ASSERT_EQ(untracked.status(), result_status::value);
  EXPECT_EQ(untracked.get()->unsafe_get().get(), a.get());
  EXPECT_EQ(reporter->count(), 0u);
}

TEST_F(WorkspaceTest, EditsAreAppliedInOneDebouncedWrite) {
  auto a = add("a");
  add("b");
  const TextDocumentEditUtf16 first{"é", RangeUtf16{{0, 0}, {0, 4}}};
  const TextDocumentEditUtf16 second{"!", RangeUtf16{{0, 1}, {0, 1}}};
  for (int i = 0; i < 10; ++i) {
    manager->change(url_of("a"), 3, std::span(i == 0 ? &first : &second, 1));
    tick(1ms);
  }
  EXPECT_EQ(manager->write_version, 10u);
  EXPECT_EQ(manager->started_version, 0u);
  tick(3ms);
  EXPECT_EQ(manager->started_version, 0u);
  tick(1ms);
  EXPECT_EQ(manager->started_version, 10u);
  settle();
  EXPECT_EQ(reporter->count(), 1u);
  EXPECT_EQ(a->text_document()->lock_shared()->text(), "é!!!!!!!!!");
  EXPECT_EQ(a->text_document()->lock_shared()->version(), 3u);
  EXPECT_EQ(a->build_state(), BuildState::Validated);
  EXPECT_EQ(lifecycle->calls, (std::vector<std::string>{"changed a closed"}));
  EXPECT_EQ(sink->count("Building workspace version 10"), 1u);
  EXPECT_EQ(sink->count("Workspace version 10 completed in "), 1u);
  // Built to their target and idle, the entries are gone; a timer that fires now does nothing.
  EXPECT_EQ(manager->tracked.size(), 0u);
  tick(10ms);
  EXPECT_EQ(reporter->count(), 1u);
}

TEST_F(WorkspaceTest, ARequestStartsThePendingWriteAndWaitsForItsLevel) {
  Gate gate;
  script->on_resolve = [&](std::span<const Ref<BasicDocument>>) { gate.hold(); };
  add("a");
  edit("a");
  auto parsed = get("a", RequestLevel::Parsed);
  auto validated = get("a", RequestLevel::Validated);
  EXPECT_EQ(manager->started_version, 1u);
  ASSERT_TRUE(gate.wait_reached());
  // Parsed in the running build: resumed before the build completes.
  ASSERT_TRUE(coro_executor->wait_for_tasks(1, 60s));
  coro_executor->run_all();
  ASSERT_EQ(parsed.status(), result_status::value);
  EXPECT_EQ(validated.status(), result_status::idle);
  // The level was reached for this version: a second request does not wait.
  auto again = get("a", RequestLevel::Parsed);
  EXPECT_EQ(again.status(), result_status::value);
  gate.open();
  settle();
  ASSERT_EQ(validated.status(), result_status::value);
  EXPECT_TRUE(validated.get().has_value());
}

TEST_F(WorkspaceTest, ANewerWriteCancelsTheRunningBuild) {
  Gate gate;
  script->on_resolve = [&](std::span<const Ref<BasicDocument>>) { gate.hold(); };
  add("a");
  edit("a");
  auto parsed = get("a", RequestLevel::Parsed);
  auto validated = get("a", RequestLevel::Validated);
  ASSERT_TRUE(gate.wait_reached());
  edit("a", "y");
  tick(5ms);
  edit("a", "z");
  tick(5ms);
  EXPECT_EQ(sink->count("Cancelling write version"), 1u);
  EXPECT_EQ(sink->count("Cancelling write version 1"), 1u);
  gate.open();
  settle();
  EXPECT_EQ(failure_of(parsed), "");
  EXPECT_EQ(failure_of(validated), "cancelled");
  // The cancelled build reported too; the next write started without waiting for a timer.
  EXPECT_EQ(reporter->count(), 2u);
  EXPECT_EQ(sink->count("Workspace version 1 completed in "), 1u);
  EXPECT_EQ(sink->count("Building workspace version 3"), 1u);
  EXPECT_EQ(sink->count("Workspace version 3 completed in "), 1u);
  EXPECT_EQ(sink->count("Workspace version 1 failed"), 0u);
}

TEST_F(WorkspaceTest, AWriteOfSeveralPairsBuildsEachAndCompletesAfterTheLast) {
  lifecycle->extra = add("a");
  lifecycle->pairs = 3;
  std::vector<std::uint32_t> completed_at_report;
  reporter->on_report = [&](ExecutionResult&) { completed_at_report.push_back(manager->completed_version); };
  edit("a");
  auto version = manager->wait_for_version(1);
  tick(5ms);
  settle();
  EXPECT_EQ(completed_at_report, (std::vector<std::uint32_t>{0, 0, 0}));
  for (const char* label : {"1#1/3", "1#2/3", "1#3/3"})
    EXPECT_EQ(sink->count(fmt::format("Workspace version {} completed in ", label)), 1u) << label;
  EXPECT_EQ(failure_of(version), "");

  // One submitted pair: the bare version.
  lifecycle->pairs = 1;
  edit("a");
  tick(5ms);
  settle();
  EXPECT_EQ(sink->count("Workspace version 2 completed in "), 1u);
}

TEST_F(WorkspaceTest, ClosingResumesQueuedRequestsAsCancelled) {
  Gate gate;
  script->on_resolve = [&](std::span<const Ref<BasicDocument>>) { gate.hold(); };
  auto a = add("a");
  add("b");
  edit("b");
  auto blocked = get("b", RequestLevel::Validated);
  ASSERT_TRUE(gate.wait_reached());
  // Edits and requests of `a` queue behind the running build.
  edit("a");
  auto waiting = get("a", RequestLevel::Built);
  EXPECT_EQ(waiting.status(), result_status::idle);
  store->remove(url_of("a"));
  manager->close_tracked(a);
  coro_executor->run_all();
  EXPECT_EQ(failure_of(waiting), "cancelled");
  EXPECT_FALSE(manager->tracked.contains(static_cast<const BasicDocument*>(a.get())));
  gate.open();
  settle();
  EXPECT_EQ(failure_of(blocked), "cancelled");
  // The close reaches the next write as a closed document, its discarded edits do not.
  ASSERT_EQ(lifecycle->calls.size(), 2u);
  EXPECT_EQ(lifecycle->calls[1], "changed closed a");
}

TEST_F(WorkspaceTest, AMoveDuringABuildIsAppliedBeforeTheReporterSeesTheResult) {
  Gate gate;
  script->on_resolve = [&](std::span<const Ref<BasicDocument>>) { gate.hold(); };
  auto a = add("a");
  std::vector<std::string> urls;
  reporter->on_report = [&](ExecutionResult&) { urls.emplace_back(a->url().buffer()); };
  edit("a");
  tick(5ms);
  ASSERT_TRUE(gate.wait_reached());
  {
    std::lock_guard lock(manager->write_mutex);
    manager->write_data.moves.push_back(
        DocumentMove{handle_of(*a), nullptr, boost::urls::url("file:///w/moved.sysml"), StringID("kerml")});
  }
  EXPECT_EQ(a->url().buffer(), "file:///w/a.sysml");
  gate.open();
  settle();
  EXPECT_EQ(urls, (std::vector<std::string>{"file:///w/moved.sysml"}));
  EXPECT_EQ(a->language(), StringID("kerml"));
  const auto messages = sink->messages();
  EXPECT_TRUE(std::ranges::any_of(messages, [](const std::string& m) {
    return m.starts_with("Moving ") && m.ends_with(" from file:///w/a.sysml -> file:///w/moved.sysml");
  }));
}

// A write that fails before its build runs resumes its requests with the failure instead of leaving
// them waiting for a build that never comes (which also kept the manager alive).
TEST_F(WorkspaceTest, AWriteThatCannotBeScheduledFailsItsRequests) {
  add("x", "python");
  const TextDocumentEditUtf8 change{"x", std::nullopt};
  manager->change(url_of("x", "python"), std::nullopt, std::span(&change, 1));
  auto version = manager->wait_for_version(1);
  auto failed = manager->get(url_of("x", "python"), RequestLevel::Built);
  coro_executor->run_all();
  const std::string failure = failure_of(failed);
  EXPECT_NE(failure, "");
  EXPECT_NE(failure, "pending");
  EXPECT_NE(failure, "cancelled");
  EXPECT_EQ(failure_of(version), failure);
  EXPECT_EQ(sink->count("Workspace version 1 failed with: "), 1u);
  manager->untrack(store->find(url_of("x", "python"))->unsafe_get());
}

// The debounce timer starts a write whose lifecycle throws: the failure is logged and reaches the
// requests of the version, not the executor; the next write runs.
TEST_F(WorkspaceTest, AFailureInTheTimersWriteReachesItsRequests) {
  add("a");
  lifecycle->fail_next = true;
  edit("a");
  auto version = manager->wait_for_version(1);
  tick(5ms);
  EXPECT_EQ(failure_of(version), "lifecycle failed");
  EXPECT_EQ(sink->count("Workspace version 1 failed with: lifecycle failed"), 1u);

  edit("a");
  auto built = get("a", RequestLevel::Validated);
  settle();
  EXPECT_EQ(failure_of(built), "");
  EXPECT_EQ(reporter->count(), 1u);
}

// A request for a document whose open is still delayed completes the open at once: the open timer is
// cancelled, the lifecycle hears of the open and `opened` is raised once, and the write starts without
// waiting for the debounce.
TEST_F(WorkspaceTest, ARequestCompletesADelayedOpen) {
  auto a = add("a");
  const DocumentHandleT handle = handle_of(*a);
  int raised = 0;
  manager->opened->connect([&](const TextDocumentChangeEvent&) { ++raised; });
  int timer_runs = 0;
  OpenDocument open;
  open.text_document = a->text_document();
  open.document = handle;
  open.opened_at = std::chrono::steady_clock::now();
  open.timer = timers->make_one_shot_timer(100ms, coro_executor, [&] { ++timer_runs; });
  manager->open_documents.try_emplace(handle, std::move(open));
  const TextDocumentEditUtf8 text{"opened", std::nullopt};
  manager->tracked.try_emplace(handle, nullptr, false, BuildState::Validated);
  manager->tracked.visit(handle, [&](auto& entry) {
    WorkspaceManagerInternal::record_edits(entry.second, 1, std::span(&text, 1));
  });
  manager->write_version += 1;
  auto built = get("a", RequestLevel::Built);
  EXPECT_EQ(lifecycle->calls, (std::vector<std::string>{"open a", "changed a closed"}));
  EXPECT_EQ(raised, 1);
  settle();
  tick(200ms);
  EXPECT_EQ(timer_runs, 0);
  EXPECT_EQ(failure_of(built), "");
  EXPECT_EQ(a->text_document()->lock_shared()->text(), "opened");
}

TEST_F(WorkspaceTest, ADocumentTheLifecycleUnloadsLeavesTheStoreAndTheTexts) {
  auto a = add("a");
  auto b = add("b");
  manager->features.text_documents->insert_or_assign(b->text_document());
  lifecycle->unload_next = b;
  edit("a");
  tick(5ms);
  settle();
  EXPECT_FALSE(store->contains(url_of("b")));
  EXPECT_FALSE(manager->features.text_documents->find(url_of("b")).has_value());
  EXPECT_TRUE(store->contains(url_of("a")));
}

// A failure inside the run is logged after the run's report; the version completes all the same.
TEST_F(WorkspaceTest, AFailedRunIsLoggedAndCompletesItsVersion) {
  script->on_build = [](BasicDocument&) { throw std::runtime_error("parse exploded"); };
  add("a");
  edit("a");
  auto version = manager->wait_for_version(1);
  auto validated = get("a", RequestLevel::Validated);
  settle();
  EXPECT_EQ(failure_of(version), "");
  EXPECT_NE(failure_of(validated), "pending");
  const auto messages = sink->messages();
  const auto report = std::ranges::find_if(
      messages, [](const std::string& m) { return m.starts_with("Workspace version 1 completed"); });
  const auto failure =
      std::ranges::find(messages, std::string("Workspace version 1 failed with: parse exploded"));
  ASSERT_NE(failure, messages.end());
  EXPECT_LT(report, failure);
}

// The lifecycle's open makes the document and its text once; a second open of the same text is nothing
// new. A new document is tracked and goes into the next build.
TEST_F(WorkspaceTest, TheContextOpensADocumentForTheComingBuild) {
  auto& ctx = manager->write_data.ctx;
  const auto open = [&] {
    ctx.open(TextDocumentData{url_of("n"), StringID("sysml"), std::pmr::string("new"), 1, nullptr},
             DocumentTier::Project);
  };
  open();
  const auto found = store->find(url_of("n"));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->unsafe_get()->text_document()->lock_shared()->text(), "new");
  EXPECT_TRUE(manager->tracked.contains(*found));
  EXPECT_EQ(ctx.opened.size(), 1u);
  EXPECT_EQ(lifecycle->calls, (std::vector<std::string>{"open n"}));
  open();
  EXPECT_EQ(ctx.opened.size(), 1u);
  EXPECT_EQ(lifecycle->calls, (std::vector<std::string>{"open n", "open n"}));
}

TEST_F(WorkspaceTest, ShutdownFailsEveryQueuedRequest) {
  add("a");
  edit("a");
  auto version = manager->wait_for_version(5);
  manager->shutdown();
  coro_executor->run_all();
  EXPECT_EQ(failure_of(version), "cancelled");
}

}  // namespace
}  // namespace norvex::ide
