#include "basic_parser/io_schedule.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "basic_parser/executor.hpp"
#include "basic_parser/tests/io_test_support.hpp"
#include "languageserver.documents/text_documents.hpp"
#include "testing/build_paths.hpp"
#include "testing/contract_capture.hpp"

namespace norvex {
namespace {

using testing::TempDir;
using testing::text_of;
using testing::url_of;

const IOScheduler::Options sysml{StringID("sysml"), DocumentTier::Project};

std::string canceled_message() {
  return std::system_error(std::make_error_code(std::errc::operation_canceled)).what();
}

TEST(IOSchedule, NewSchedules) {
  IOSchedule schedule;
  EXPECT_TRUE(schedule.owns_record());
  EXPECT_EQ(schedule.size(), 0u);
  EXPECT_TRUE(schedule.is_multithreaded());
  EXPECT_EQ(schedule.text_documents(), std::nullopt);
  EXPECT_FALSE(IOSchedule(false).is_multithreaded());
}

TEST(IOSchedule, AddersKeepEveryRequestAndChain) {
  IOSchedule schedule;
  auto registry = std::make_shared<TextDocuments>(TextDocuments::create_mt());
  IOSchedule& same = schedule.add_file("a.sysml", sysml)
                         .add_file("a.sysml", sysml)
                         .add_source("memory://b.kerml", "package B;", sysml)
                         .add_file(nullptr, "c.sysml", sysml, "/root")
                         .set_multithreaded(false)
                         .assign_text_documents(registry);
  EXPECT_EQ(&same, &schedule);
  EXPECT_EQ(schedule.size(), 4u);
  // A registry leaves the flag as it was.
  EXPECT_FALSE(schedule.is_multithreaded());
  EXPECT_EQ(schedule.text_documents(), registry);
}

class IOScheduleContracts : public testing::ContractCapture {};

TEST_F(IOScheduleContracts, AMovedFromScheduleOwnsNoRecord) {
  IOSchedule schedule;
  IOSchedule taken(std::move(schedule));
  EXPECT_TRUE(taken.owns_record());
  EXPECT_FALSE(schedule.owns_record());  // NOLINT(bugprone-use-after-move): the state under test
  auto failure = testing::expect_contract_failure([&] { (void)schedule.size(); });
  EXPECT_EQ(failure.condition, "Precondition failed: impl_ != nullptr");
  auto consumed = testing::expect_contract_failure([&] { (void)Executor(1).run(std::move(schedule), {}); });
  EXPECT_EQ(consumed.message, "the schedule was consumed by an earlier run");
}

class IOScheduleRun : public ::testing::TestWithParam<std::size_t> {
 protected:
  IOScheduleResult run(IOSchedule schedule, std::stop_token stop = {}) {
    return executor.run(std::move(schedule), std::move(stop)).get();
  }
  // The message of the run's failure; empty when it succeeded.
  std::string failure(IOSchedule schedule, std::stop_token stop = {}) {
    try {
      run(std::move(schedule), std::move(stop));
    } catch (const Executor::Helper::IOError& error) {
      return error.what();
    }
    return {};
  }

  Executor executor{GetParam()};
  TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Workers, IOScheduleRun, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Workers"; });

using Calls = testing::CompletionCalls;

TEST_P(IOScheduleRun, AnEmptyScheduleComesBackAtOnce) {
  Calls calls;
  IOSchedule schedule(false);
  schedule.set_completion_callback(calls.callback<IOScheduleCallbackData>());
  auto [returned, documents] = run(std::move(schedule));
  EXPECT_TRUE(documents.empty());
  EXPECT_EQ(returned.size(), 0u);
  EXPECT_FALSE(returned.is_multithreaded());
  EXPECT_TRUE(calls.calls().empty());
}

TEST_P(IOScheduleRun, EntriesLoadInTheirOrderAndTheScheduleComesBackEmptied) {
  const auto a = dir.write("a.sysml", "package A;");
  const auto b = dir.write("sub dir/b.kerml", "package B;");
  for (bool multithreaded : {true, false}) {
    Calls calls;
    IOSchedule schedule(multithreaded);
    schedule.set_completion_callback(calls.callback<IOScheduleCallbackData>());
    schedule.add_file(a, sysml)
        .add_source("memory://x.sysml", "package X;", {StringID("sysml"), DocumentTier::StandardLibrary})
        .add_file(b, {StringID("kerml"), DocumentTier::External});
    auto [returned, documents] = run(std::move(schedule));
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_EQ(text_of(documents[0]), "package A;");
    EXPECT_EQ(text_of(documents[1]), "package X;");
    EXPECT_EQ(text_of(documents[2]), "package B;");
    EXPECT_EQ(url_of(documents[0]), testing::plain_file_url(a));
    EXPECT_EQ(url_of(documents[1]), "memory://x.sysml");
    EXPECT_EQ(url_of(documents[2]), "file://" + dir.path().generic_string() + "/sub%20dir/b.kerml");
    EXPECT_EQ(documents[2]->lock_shared()->language_id(), StringID("kerml"));
    EXPECT_EQ(documents[0]->lock_shared()->version(), 0u);
    for (const auto& document : documents) {
      EXPECT_EQ(testing::is_single_threaded(document), !multithreaded);
    }
    EXPECT_EQ(calls.indices(), (std::set<std::size_t>{0, 1, 2}));
    EXPECT_EQ(calls.calls()[1].tier, DocumentTier::StandardLibrary);
    EXPECT_EQ(calls.calls()[2].tier, DocumentTier::External);
    // Emptied, and ready to be filled again with its flag.
    EXPECT_EQ(returned.size(), 0u);
    EXPECT_EQ(returned.text_documents(), std::nullopt);
    EXPECT_EQ(returned.is_multithreaded(), multithreaded);
    returned.add_source("memory://again.sysml", "package Again;", sysml);
    auto [again, more] = run(std::move(returned));
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(text_of(more[0]), "package Again;");
  }
}

TEST_P(IOScheduleRun, EntriesOfOneUrlShareOneDocumentAndOneCallback) {
  const auto file = dir.write("shared.sysml", "package Shared;");
  const auto relative = std::filesystem::relative(file, std::filesystem::current_path());
  ASSERT_TRUE(relative.is_relative());
  Calls calls;
  IOSchedule schedule;
  schedule.set_completion_callback(calls.callback<IOScheduleCallbackData>());
  schedule.add_file(relative, sysml)
      .add_file(file, sysml)
      .add_source(testing::plain_file_url(file), "package FromMemory;", sysml)
      .add_file(dir.path() / "." / "shared.sysml", sysml);
  auto [returned, documents] = run(std::move(schedule));
  ASSERT_EQ(documents.size(), 4u);
  for (const auto& document : documents) {
    EXPECT_EQ(document, documents[0]);
  }
  ASSERT_EQ(calls.calls().size(), 1u);
  if (GetParam() == 1) {
    // One worker loads in entry order: the first entry reads the file.
    EXPECT_EQ(calls.calls()[0].index, 0u);
    EXPECT_EQ(text_of(documents[0]), "package Shared;");
  }
}

TEST_P(IOScheduleRun, RelativeFilesAreNamedUnderTheirRootOrTheirDirectory) {
  dir.write("models/rel.sysml", "package Rel;");
  const auto models = std::make_shared<const fs::PathHandle>(
      fs::open_path_handle(fs::PathHandle(), (dir.path() / "models").native()).value());
  const testing::CurrentDirectory inside(dir.path());
  IOSchedule schedule;
  // With a root: named under the root, read relative to the current directory.
  schedule.add_file(nullptr, "models/rel.sysml", sysml, std::filesystem::path("/virtual/root"));
  // With a directory handle: named and read under its directory.
  schedule.add_file(models, "rel.sysml", sysml);
  // With an empty handle: the current directory for both.
  schedule.add_file(std::make_shared<const fs::PathHandle>(), "models/rel.sysml", sysml);
  auto [returned, documents] = run(std::move(schedule));
  ASSERT_EQ(documents.size(), 3u);
  EXPECT_EQ(url_of(documents[0]), "file:///virtual/root/models/rel.sysml");
  EXPECT_EQ(url_of(documents[1]),
            testing::plain_file_url(std::filesystem::canonical(dir.path()) / "models/rel.sysml"));
  EXPECT_EQ(url_of(documents[2]),
            testing::plain_file_url(std::filesystem::current_path() / "models/rel.sysml"));
  for (const auto& document : documents) {
    EXPECT_EQ(text_of(document), "package Rel;");
  }
}

TEST_P(IOScheduleRun, ARegistryReceivesTheDocuments) {
  auto registry = std::make_shared<TextDocuments>(TextDocuments::create_st());
  const auto file = dir.write("open.sysml", "package New;");
  const boost::urls::url url(testing::plain_file_url(file));
  auto old = registry->open(url, StringID("sysml"), "package Old;", 7);
  IOSchedule schedule(true);
  schedule.assign_text_documents(registry);
  shared_text_document_t called;
  schedule.set_completion_callback(
      [&](const shared_text_document_t& document, IOScheduleCallbackData) { called = document; });
  schedule.add_file(file, sysml);
  auto [returned, documents] = run(std::move(schedule));
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_NE(documents[0], old);
  EXPECT_EQ(documents[0], called);
  EXPECT_EQ(registry->find(url), documents[0]);
  EXPECT_EQ(documents[0]->lock_shared()->version(), 0u);
  EXPECT_EQ(text_of(documents[0]), "package New;");
  // The registry's kind wins over the schedule's flag.
  EXPECT_TRUE(testing::is_single_threaded(documents[0]));
}

TEST_P(IOScheduleRun, EveryFailureIsListedAndTheOthersStillLoad) {
  const auto a = dir.write("a.sysml", "package A;");
  const auto c = dir.write("c.sysml", "package C;");
  const auto missing = dir.path() / "missing.sysml";
  Calls calls;
  IOSchedule schedule;
  schedule.set_completion_callback(calls.callback<IOScheduleCallbackData>());
  schedule.add_file(a, sysml)
      .add_file(missing, sysml)
      .add_source("not a url", "package Bad;", sysml)
      .add_file(c, sysml);
  const std::string message = failure(std::move(schedule));
  const std::string head = "IOSchedule failed:\n  ";
  ASSERT_TRUE(message.starts_with(head)) << message;
  EXPECT_FALSE(message.ends_with("\n"));
  std::vector<std::string> lines;
  std::size_t start = head.size();
  for (std::size_t end; (end = message.find("\n  ", start)) != std::string::npos; start = end + 3) {
    lines.push_back(message.substr(start, end - start));
  }
  lines.push_back(message.substr(start));
  ASSERT_EQ(lines.size(), 2u) << message;
  std::ranges::sort(lines);
  EXPECT_TRUE(lines[0].starts_with(missing.native() + ": ")) << lines[0];
  EXPECT_NE(lines[0].find("No such file or directory"), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("not a url: ")) << lines[1];
  // The good entries were loaded and reported all the same.
  EXPECT_EQ(calls.indices(), (std::set<std::size_t>{0, 3}));
}

TEST_P(IOScheduleRun, ACompletionCallbackThatThrowsFailsItsEntry) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string message;
  };
  const std::vector<Case> cases{
      {"std::exception", [] { throw std::runtime_error("callback refused"); }, "callback refused"},
      {"anything else", [] { throw 42; }, "unknown exception"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IOSchedule schedule;
    for (int i = 0; i < 4; ++i) {
      schedule.add_source("memory://doc" + std::to_string(i) + ".sysml", "package P;", sysml);
    }
    schedule.set_completion_callback([&](const shared_text_document_t&, IOScheduleCallbackData data) {
      if (data.index == 2) c.raise();
    });
    EXPECT_EQ(failure(std::move(schedule)), "IOSchedule failed:\n  memory://doc2.sysml: " + c.message);
  }
}

TEST_P(IOScheduleRun, AStopFailsTheEntriesNotYetLoaded) {
  std::stop_source early;
  early.request_stop();
  IOSchedule stopped;
  stopped.add_source("memory://a.sysml", "package A;", sysml).add_file(dir.path() / "b.sysml", sysml);
  const std::string message = failure(std::move(stopped), early.get_token());
  const std::string source_line = "memory://a.sysml: " + canceled_message();
  const std::string file_line = (dir.path() / "b.sysml").native() + ": " + canceled_message();
  if (GetParam() == 1) {
    EXPECT_EQ(message, "IOSchedule failed:\n  " + source_line + "\n  " + file_line);
  } else {
    // Failures are listed in the order they happened.
    EXPECT_TRUE(message == "IOSchedule failed:\n  " + source_line + "\n  " + file_line ||
                message == "IOSchedule failed:\n  " + file_line + "\n  " + source_line)
        << message;
  }

  // A stop during the run: whatever was not loaded by then fails, nothing comes back empty.
  std::stop_source during;
  IOSchedule schedule;
  for (int i = 0; i < 50; ++i) {
    schedule.add_source("memory://doc" + std::to_string(i) + ".sysml", "package P;", sysml);
  }
  std::atomic<int> loaded{0};
  schedule.set_completion_callback([&](const shared_text_document_t&, IOScheduleCallbackData) {
    loaded.fetch_add(1);
    during.request_stop();
  });
  const std::string partial = failure(std::move(schedule), during.get_token());
  ASSERT_FALSE(partial.empty());
  const auto canceled = static_cast<int>(std::ranges::count(partial, '\n'));
  EXPECT_EQ(canceled + loaded.load(), 50) << partial;
  if (GetParam() == 1) {
    EXPECT_EQ(loaded.load(), 1);
    EXPECT_TRUE(partial.starts_with("IOSchedule failed:\n  memory://doc1.sysml: ")) << partial;
  }
}

TEST_P(IOScheduleRun, ARunStartedAndAwaitedInsideATask) {
  const auto file = dir.write("inner.sysml", "package Inner;");
  auto text = executor
                  .async([&] {
                    IOSchedule schedule;
                    schedule.add_file(file, sysml);
                    auto future = executor.run(std::move(schedule), {});
                    executor.wait(future);
                    return text_of(future.get().second.at(0));
                  })
                  .get();
  EXPECT_EQ(text, "package Inner;");
}

TEST_P(IOScheduleRun, TheStandardLibraryLoadsInAddOrder) {
  const auto files = testing::model_files(std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library");
  ASSERT_EQ(files.size(), 94u);
  IOSchedule schedule;
  for (const auto& file : files) {
    schedule.add_file(
        file, {StringID(file.extension() == ".kerml" ? "kerml" : "sysml"), DocumentTier::StandardLibrary});
  }
  auto [returned, documents] = run(std::move(schedule));
  ASSERT_EQ(documents.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(text_of(documents[i]), testing::file_contents(files[i])) << files[i];
    EXPECT_TRUE(url_of(documents[i]).ends_with(files[i].filename().native())) << url_of(documents[i]);
  }
}

}  // namespace
}  // namespace norvex
