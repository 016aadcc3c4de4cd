#pragma once
// Helpers of the coroutine layer's tests: the executors a test runs on (a manual executor driven by
// the test, or pools of threads), waiting for a result on either, reading a thread's name and its
// alternate signal stack, and capturing the log.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/executor.hpp"
#include "core/result.hpp"
#include "core/thread_pool_executor.hpp"

namespace norvex::coro::testing {

inline constexpr const char* pool_thread_name = "norvex-test";

inline std::string current_thread_name() {
  char buffer[64] = {};
  pthread_getname_np(pthread_self(), buffer, sizeof buffer);
  return buffer;
}

// Whether the calling thread has an alternate signal stack, as every thread of the layer sets up.
inline bool has_alternate_signal_stack() {
  stack_t stack{};
  return sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_DISABLE) == 0;
}

// A suite parameterised by executor: 0 is a manual executor that the test drives, n > 0 a pool of n
// threads.
class OnExecutors : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    if (GetParam() == 0) {
      manual = std::make_shared<ManualExecutor>();
      executor = manual;
    } else {
      executor = std::make_shared<ThreadPoolExecutor>(GetParam(), pool_thread_name);
    }
  }
  void TearDown() override { executor->shutdown(); }

  // Waits for the outcome; on the manual executor by running its queue until the result completes.
  template <class T>
  T finish(result<T>& outcome) {
    if (manual) {
      while (outcome.status() == result_status::idle && manual->run_one()) {
      }
      if (outcome.status() == result_status::idle) throw std::runtime_error("the result never completed");
    }
    return outcome.get();
  }

  // Runs what is queued so far on the manual executor; waits for nothing on pools.
  void settle() {
    if (manual) manual->run_all();
  }

  std::shared_ptr<ManualExecutor> manual;
  std::shared_ptr<AsyncExecutor> executor;
};

inline std::string executor_case_name(const ::testing::TestParamInfo<std::size_t>& info) {
  return info.param == 0 ? "Manual" : "Pool" + std::to_string(info.param);
}

// Makes a ring buffer the default logger for the scope of a test.
class LogCapture {
 public:
  LogCapture()
      : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)), previous_(spdlog::default_logger()) {
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink_));
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }

  std::size_t count(const std::string& text) const {
    auto lines = sink_->last_formatted();
    return static_cast<std::size_t>(std::ranges::count_if(
        lines, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

// Calls `call`, expecting it to throw E with exactly `text`.
template <class E, class F>
void expect_throw_with(F&& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "nothing was thrown; expected: " << text;
  } catch (const E& error) {
    EXPECT_EQ(error.what(), text);
  }
}

}  // namespace norvex::coro::testing
