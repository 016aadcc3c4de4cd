#include "core/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/lazy_result.hpp"
#include "coro_testing.hpp"

namespace norvex {
namespace {

using coro::testing::expect_throw_with;

TEST(Result, ReadyValueIsTakenOnce) {
  auto r = make_ready_result<std::unique_ptr<std::string>>(std::make_unique<std::string>("x"));
  ASSERT_TRUE(r.valid());
  EXPECT_EQ(r.status(), result_status::value);
  EXPECT_EQ(*r.get(), "x");
  EXPECT_FALSE(r.valid());
  EXPECT_THROW(r.get(), std::logic_error);
  EXPECT_THROW(static_cast<void>(r.status()), std::logic_error);
}

TEST(Result, ExceptionIsRethrown) {
  auto r = make_exceptional_result<int>(std::make_exception_ptr(std::runtime_error("failed")));
  EXPECT_EQ(r.status(), result_status::exception);
  EXPECT_THROW(
      {
        try {
          r.get();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "failed");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_FALSE(r.valid());
  EXPECT_THROW(make_exceptional_result<int>(nullptr), std::invalid_argument);
}

TEST(Result, VoidAndMoves) {
  auto r = make_ready_result<void>();
  auto moved = std::move(r);
  EXPECT_FALSE(r.valid());
  EXPECT_EQ(moved.status(), result_status::value);
  moved.get();
  EXPECT_FALSE(moved.valid());
  EXPECT_FALSE(result<int>{}.valid());
}

result<int> add_one(result<int> input) { co_return co_await input + 1; }

TEST(Result, AwaitingAnEmptyResultFailsTheAwaitingCoroutine) {
  auto outcome = add_one(result<int>{});
  EXPECT_EQ(outcome.status(), result_status::exception);
  expect_throw_with<errors::empty_result>([&] { outcome.get(); },
                                          "concurrencpp::result::operator co_await() - result is empty.");
}

TEST(Result, CoroutineStartsOnTheCallersThreadAndKeepsWhatItThrows) {
  std::thread::id ran_on;
  auto failing = [&]() -> result<int> {
    ran_on = std::this_thread::get_id();
    throw std::runtime_error("failed early");
    co_return 0;
  };
  auto outcome = failing();  // does not throw here
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(outcome.status(), result_status::exception);
  EXPECT_THROW(outcome.get(), std::runtime_error);
}

TEST(Result, GetBlocksUntilAnotherThreadCompletesIt) {
  result_promise<std::string> promise;
  auto outcome = promise.get_result();
  EXPECT_EQ(outcome.status(), result_status::idle);
  std::thread producer([&] { promise.set_result("late"); });
  EXPECT_EQ(outcome.get(), "late");
  producer.join();
}

TEST(Result, DroppedResultLetsItsCoroutineFinishAndFreeItsFrame) {
  auto tracker = std::make_shared<int>(0);
  result_promise<int> gate;
  auto waiting = [](std::shared_ptr<int> held, result<int> input) -> result<int> {
    *held = co_await input;
    co_return *held;
  };
  {
    auto dropped = waiting(tracker, gate.get_result());
    EXPECT_EQ(tracker.use_count(), 2);
  }
  EXPECT_EQ(tracker.use_count(), 2);  // the frame still waits
  gate.set_result(5);
  EXPECT_EQ(*tracker, 5);
  EXPECT_EQ(tracker.use_count(), 1);
}

TEST(ResultPromise, IsCompletedOnce) {
  result_promise<int> promise;
  auto outcome = promise.get_result();
  EXPECT_THROW(static_cast<void>(promise.get_result()), errors::result_already_retrieved);
  promise.set_result(1);
  EXPECT_FALSE(promise);
  expect_throw_with<errors::empty_result_promise>(
      [&] { promise.set_result(2); }, "concurrencpp::result_promise::set_result() - empty result_promise.");
  EXPECT_THROW(promise.set_exception(std::make_exception_ptr(std::runtime_error("x"))),
               errors::empty_result_promise);
  EXPECT_EQ(outcome.get(), 1);

  result_promise<void> other;
  EXPECT_THROW(other.set_exception(nullptr), std::invalid_argument);
}

TEST(ResultPromise, DroppedUnsetBreaksItsResult) {
  result<int> outcome;
  {
    result_promise<int> promise;
    outcome = promise.get_result();
  }
  EXPECT_EQ(outcome.status(), result_status::exception);
  EXPECT_THROW(outcome.get(), errors::broken_task);
  // A promise whose result nobody took frees its state alone (checked by the sanitizers).
  result_promise<int> unwatched;
}

TEST(ResultPromise, SetFromFunctionKeepsTheValueOrTheException) {
  result_promise<int> value;
  auto from_value = value.get_result();
  value.set_from_function([](int x) { return x * 2; }, 21);
  EXPECT_EQ(from_value.get(), 42);

  result_promise<void> failure;
  auto from_failure = failure.get_result();
  failure.set_from_function([] { throw std::out_of_range("no"); });
  EXPECT_THROW(from_failure.get(), std::out_of_range);
}

TEST(LazyResult, StartsOnlyWhenAwaited) {
  int started = 0;
  auto make = [&started](std::shared_ptr<int> held) -> lazy_result<int> {
    ++started;
    co_return *held;
  };
  auto tracker = std::make_shared<int>(9);
  {
    auto never = make(tracker);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(tracker.use_count(), 2);
  }
  EXPECT_EQ(started, 0);
  EXPECT_EQ(tracker.use_count(), 1);  // destroyed without running

  auto lazy = make(tracker);
  EXPECT_EQ(started, 0);
  auto outcome = std::move(lazy).run();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(outcome.get(), 9);
  EXPECT_EQ(tracker.use_count(), 1);
  EXPECT_THROW(static_cast<void>(std::move(lazy).run()), errors::empty_result);
}

TEST(LazyResult, PassesOnWhatItThrows) {
  auto failing = []() -> lazy_result<void> {
    throw std::runtime_error("lazy failure");
    co_return;
  };
  auto outcome = failing().run();
  EXPECT_THROW(outcome.get(), std::runtime_error);
}

}  // namespace
}  // namespace norvex
