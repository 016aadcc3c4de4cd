#include "crash_reports/crash_handlers.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "crash_reports/detail/handler_state.hpp"

namespace {

using namespace norvex::crash_reports;

int crash_handler_threads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    count += std::getline(comm, name) && name == "crash-handler" ? 1 : 0;
  }
  return count;
}

TEST(CrashHandlers, StandBeforeMainAndCatchTheFiveSignalsOnTheAlternateStack) {
  EXPECT_EQ(std::get_terminate(), terminate_handler_address());
  struct sigaction first {};
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &first), 0);
  EXPECT_NE(first.sa_flags & SA_SIGINFO, 0);
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    struct sigaction action {};
    ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
    EXPECT_EQ(action.sa_sigaction, first.sa_sigaction) << signal;
    EXPECT_EQ(action.sa_flags & (SA_SIGINFO | SA_ONSTACK | SA_NODEFER), SA_SIGINFO | SA_ONSTACK | SA_NODEFER)
        << signal;
  }
  EXPECT_FALSE(is_crashing());
}

TEST(CrashHandlers, InstallingAgainFromManyThreadsKeepsOneHandlerThread) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (crash_handler_threads() == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([] { norvex::ensure_crash_handlers(); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(crash_handler_threads(), 1);
  EXPECT_FALSE(is_crashing());
}

TEST(CrashSwitches, UploadIsOffAtLoadAndTheDeadlineIsNinetySeconds) {
  EXPECT_FALSE(upload_enabled());
  set_upload_enabled(true);
  EXPECT_TRUE(upload_enabled());
  set_upload_enabled(false);
  EXPECT_FALSE(upload_enabled());

  EXPECT_EQ(report_deadline(), std::chrono::seconds(90));
  set_report_deadline(std::chrono::milliseconds(250));
  EXPECT_EQ(report_deadline(), std::chrono::milliseconds(250));
  set_report_deadline(std::chrono::seconds(90));
}

// Publishing without a hand-off leaves the crash-handler thread asleep, so these cases use the
// process's own queue and empty it again.
TEST(ContextQueue, HoldsSixtyFourContextsOldestFirst) {
  const detail::ContextTexts texts{"queued", "queued"};
  std::vector<std::unique_ptr<detail::MaybeExceptionContext>> contexts;
  for (std::size_t i = 0; i <= detail::context_queue_capacity; ++i) {
    contexts.push_back(std::make_unique<detail::MaybeExceptionContext>(&texts));
  }
  for (std::size_t i = 0; i < detail::context_queue_capacity; ++i) {
    EXPECT_TRUE(detail::publish_crash_context(*contexts[i])) << i;
  }
  EXPECT_FALSE(detail::publish_crash_context(*contexts.back()));

  const auto source = detail::queued_contexts();
  for (std::size_t i = 0; i < detail::context_queue_capacity; ++i) {
    EXPECT_EQ(source(), contexts[i].get()) << i;
  }
  EXPECT_EQ(source(), nullptr);
  EXPECT_FALSE(is_crashing());
}

TEST(ContextSources, OwnContextFirstThenThePublishedOnes) {
  const detail::ContextTexts texts{"context", "context"};
  detail::MaybeExceptionContext own(&texts);
  detail::MaybeExceptionContext published(&texts);

  detail::OwnContextFirst alone{&own};
  const auto lonely = detail::own_context_first(alone);
  EXPECT_EQ(lonely(), &own);
  EXPECT_EQ(lonely(), nullptr);
  EXPECT_EQ(lonely(), nullptr);

  ASSERT_TRUE(detail::publish_crash_context(published));
  detail::OwnContextFirst with_queue{&own};
  const auto source = detail::own_context_first(with_queue);
  EXPECT_EQ(source(), &own);
  EXPECT_EQ(source(), &published);
  EXPECT_EQ(source(), nullptr);
}

}  // namespace
