// The dispatcher: unknown methods, failures as error objects, registration, and the arrival order of
// ordered calls (also with a call whose params fail to bind, a cancelled call and an immediate call
// behind a blocked chain), with a bounded stress run on eight handler threads.
#include "jsonrpc/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/json/value.hpp>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/coro.hpp"
#include "core/thread_pool_executor.hpp"
#include "jsonrpc/tests/support/test_methods.hpp"
#include "testing/eventually.hpp"

namespace norvex {
namespace {

using jsonrpc::testing::make_method;
using outcome_type = Dispatcher::outcome_type;
using namespace std::chrono_literals;

using testing::eventually;

int error_code_of(const outcome_type& outcome) {
  return outcome.index() == 1 ? std::get<1>(outcome).code : 0;
}

class DispatcherTest : public ::testing::Test {
 protected:
  void TearDown() override { pool->shutdown(); }

  std::shared_ptr<coro::ThreadPoolExecutor> pool =
      std::make_shared<coro::ThreadPoolExecutor>(4, "dispatch-test");
  Dispatcher dispatcher{pool};
};

TEST_F(DispatcherTest, AnswersUnknownMethodsAndAnnouncesThem) {
  struct Case {
    std::string name;
    bool notification;
    bool null_result;
    int request_signals;
    int notification_signals;
  };
  const std::vector<Case> cases = {
      {"foo", false, false, 1, 0}, {"foo", true, false, 0, 1}, {"$/foo", false, true, 0, 0},
      {"$/foo", true, true, 0, 0}, {"$", false, false, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (c.notification ? " (notification)" : " (request)"));
    Dispatcher local(pool);
    int requests = 0;
    int notifications = 0;
    std::string announced;
    boost::json::value announced_params;
    auto on_request =
        local.unknown_request_signal()->connect([&](std::string_view name, boost::json::value params) {
          ++requests;
          announced = name;
          announced_params = params;
        });
    auto on_notification =
        local.unknown_notification_signal()->connect([&](std::string_view name, boost::json::value) {
          ++notifications;
          announced = name;
        });
    auto outcome = local.dispatch(c.notification, c.name, boost::json::value{{"x", 1}}, {}).get();
    if (c.null_result) {
      ASSERT_EQ(outcome.index(), 0U);
      EXPECT_TRUE(std::get<0>(outcome).is_null());
    } else {
      ASSERT_EQ(outcome.index(), 1U);
      EXPECT_EQ(std::get<1>(outcome).code, -32601);
      EXPECT_EQ(std::get<1>(outcome).message, "Method " + c.name + " not found");
      EXPECT_FALSE(std::get<1>(outcome).data);
      EXPECT_EQ(announced, c.name);
    }
    EXPECT_EQ(requests, c.request_signals);
    EXPECT_EQ(notifications, c.notification_signals);
    if (c.request_signals > 0) EXPECT_EQ(announced_params, (boost::json::value{{"x", 1}}));
  }
}

TEST_F(DispatcherTest, ASlotThatThrowsEndsTheDispatch) {
  auto slot = dispatcher.unknown_request_signal()->connect(
      [](std::string_view, boost::json::value) { throw std::runtime_error("listener failed"); });
  auto outcome = dispatcher.dispatch(false, "missing", nullptr, {});
  EXPECT_THROW(outcome.get(), std::runtime_error);
}

TEST_F(DispatcherTest, TurnsFailuresIntoErrorObjects) {
  struct Case {
    std::string name;
    std::uint8_t immediate;
    boost::json::value params;
    int code;
    std::string message;
  };
  const auto handler = [](boost::json::value params, std::stop_token) -> result<outcome_type> {
    const auto& kind = params.at("throw").as_string();
    if (kind == "response") throw jsonrpc::ResponseError(-32001, "not now");
    if (kind == "plain") throw std::runtime_error("boom");
    co_return params;
  };
  const auto binder = [](const boost::json::value& params) { return params.is_object(); };
  for (const std::uint8_t immediate : {std::uint8_t{0}, std::uint8_t{1}}) {
    dispatcher.register_method("m", make_method(handler, binder), immediate);
    const std::vector<Case> cases = {
        {"response error", immediate, {{"throw", "response"}}, -32001, "not now"},
        {"other exception", immediate, {{"throw", "plain"}}, -32603, "boom"},
        {"params refused", immediate, boost::json::value(7), -32602, ""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + (immediate ? " (immediate)" : " (ordered)"));
      auto outcome = dispatcher.dispatch(false, "m", c.params, {}).get();
      ASSERT_EQ(outcome.index(), 1U);
      EXPECT_EQ(std::get<1>(outcome).code, c.code);
      if (!c.message.empty()) EXPECT_EQ(std::get<1>(outcome).message, c.message);
    }
    auto fine = dispatcher.dispatch(false, "m", boost::json::value{{"throw", "no"}}, {}).get();
    ASSERT_EQ(fine.index(), 0U);
    EXPECT_EQ(std::get<0>(fine), (boost::json::value{{"throw", "no"}}));
  }
}

TEST_F(DispatcherTest, RegistrationReplacesAndTheFlagLivesInTheMethod) {
  const auto answer = [](int value) {
    return make_method([value](boost::json::value, std::stop_token) -> result<outcome_type> {
      co_return boost::json::value(value);
    });
  };
  dispatcher.register_method("m", answer(1));
  dispatcher.register_method("m", answer(2));
  EXPECT_EQ(std::get<0>(dispatcher.dispatch(false, "m", nullptr, {}).get()), boost::json::value(2));

  auto shared = answer(3);
  dispatcher.register_method("a", shared, 1);
  dispatcher.register_method("b", shared, 0);
  EXPECT_FALSE(shared->is_immediate());

  // The table owns its keys: the name's characters may go away after registration.
  std::string name = "temporary/name";
  dispatcher.register_method(name, answer(4));
  const std::string copy = name;
  name.assign(name.size(), 'x');
  EXPECT_EQ(std::get<0>(dispatcher.dispatch(false, copy, nullptr, {}).get()), boost::json::value(4));
}

// Ordered calls whose handlers suspend until the test lets them finish. The first call's params take
// long to bind (until every call has been bound), so that without the chain later calls would start
// first.
class OrderedCalls {
 public:
  explicit OrderedCalls(Dispatcher& dispatcher, std::size_t count) : promises_(count) {
    // Taken here, so that handlers and the test touch disjoint halves.
    for (auto& promise : promises_) results_.push_back(promise.get_result());
    dispatcher.register_method(
        "ordered", make_method(
                       [this](boost::json::value params, std::stop_token) -> result<outcome_type> {
                         const auto n = static_cast<std::size_t>(params.at("n").as_int64());
                         {
                           std::lock_guard lock(mutex_);
                           starts_.push_back(static_cast<int>(n));
                         }
                         return std::move(results_[n]);
                       },
                       [this](const boost::json::value& params) {
                         binds_.fetch_add(1);
                         if (params.at("hold").as_bool()) {
                           eventually([&] { return binds_.load() == promises_.size() || release_.load(); });
                           while (!release_.load() && hold_until_released_) std::this_thread::sleep_for(1ms);
                         }
                         return !params.at("bad").as_bool();
                       }));
  }

  std::vector<int> starts() const {
    std::lock_guard lock(mutex_);
    return starts_;
  }
  void finish_all() {
    for (std::size_t n = 0; n < promises_.size(); ++n) finish(n);
  }
  void finish(std::size_t n) {
    if (promises_[n]) promises_[n].set_result(boost::json::value(static_cast<int>(n)));
  }
  // The holding call waits for `release` instead of for the other binds.
  void hold_until_released() { hold_until_released_ = true; }
  void release() { release_.store(true); }

  static boost::json::value params(int n, bool hold = false, bool bad = false) {
    return {{"n", n}, {"hold", hold}, {"bad", bad}};
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> starts_;
  std::vector<result_promise<outcome_type>> promises_;
  std::vector<result<outcome_type>> results_;
  std::atomic<std::size_t> binds_{0};
  std::atomic<bool> release_{false};
  bool hold_until_released_ = false;
};

TEST_F(DispatcherTest, OrderedCallsStartInArrivalOrder) {
  struct Case {
    std::string name;
    std::vector<bool> bad;
    std::vector<int> starts;
  };
  const std::vector<Case> cases = {
      {"three calls", {false, false, false}, {0, 1, 2}},
      // The refused call waits for its turn too, so the call after it cannot overtake the first.
      {"refused params between", {false, true, false}, {0, 2}},
      {"refused params first", {true, false, false}, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dispatcher local(pool);
    OrderedCalls calls(local, c.bad.size());
    std::vector<result<outcome_type>> outcomes;
    for (std::size_t n = 0; n < c.bad.size(); ++n) {
      outcomes.push_back(local.dispatch(false, "ordered",
                                        OrderedCalls::params(static_cast<int>(n), n == 0, c.bad[n]),
                                        std::stop_source().get_token()));
    }
    // Every good handler starts while the first one is still suspended.
    ASSERT_TRUE(eventually([&] { return calls.starts().size() == c.starts.size(); }));
    EXPECT_EQ(calls.starts(), c.starts);
    calls.finish_all();
    for (std::size_t n = 0; n < outcomes.size(); ++n) {
      const auto outcome = outcomes[n].get();
      if (c.bad[n]) {
        EXPECT_EQ(error_code_of(outcome), -32602);
      } else {
        EXPECT_EQ(std::get<0>(outcome), boost::json::value(static_cast<int>(n)));
      }
    }
    EXPECT_EQ(local.turn(), c.bad.size());
  }
}

TEST_F(DispatcherTest, ImmediateAndCancelledCallsBehindABlockedChain) {
  OrderedCalls calls(dispatcher, 2);
  calls.hold_until_released();
  dispatcher.register_method("now",
                             make_method([](boost::json::value, std::stop_token) -> result<outcome_type> {
                               co_return boost::json::value("at once");
                             }),
                             1);
  std::stop_source cancel;
  auto first =
      dispatcher.dispatch(false, "ordered", OrderedCalls::params(0, true), std::stop_source().get_token());
  auto second = dispatcher.dispatch(false, "ordered", OrderedCalls::params(1), cancel.get_token());

  auto immediate = dispatcher.dispatch(true, "now", nullptr, {});
  immediate.wait();
  EXPECT_EQ(std::get<0>(immediate.get()), boost::json::value("at once"));
  EXPECT_TRUE(calls.starts().empty());

  cancel.request_stop();
  calls.release();
  EXPECT_EQ(error_code_of(second.get()), -32800);
  calls.finish(0);
  EXPECT_EQ(std::get<0>(first.get()), boost::json::value(0));
  EXPECT_EQ(calls.starts(), std::vector<int>{0});
}

// Ten thousand calls, a fifth immediate and some refused, on eight handler threads: every ordered
// handler that starts is the next one in arrival order.
TEST(DispatcherStress, MixedCallsKeepTheStartOrder) {
  auto pool = std::make_shared<coro::ThreadPoolExecutor>(8, "dispatch-stress");
  {
    Dispatcher dispatcher(pool);
    std::atomic<std::int64_t> next{0};
    std::atomic<int> out_of_order{0};
    dispatcher.register_method(
        "ordered", make_method(
                       [&](boost::json::value params, std::stop_token) -> result<outcome_type> {
                         const auto expected = params.at("seq").as_int64();
                         if (next.fetch_add(1) != expected) out_of_order.fetch_add(1);
                         // Suspends half the time, so that handlers overlap.
                         if (expected % 2 == 0) co_await coro::resume_on(pool);
                         co_return boost::json::value(expected);
                       },
                       [](const boost::json::value& params) { return params.at("seq").as_int64() >= 0; }));
    dispatcher.register_method("now",
                               make_method([](boost::json::value params,
                                              std::stop_token) -> result<outcome_type> { co_return params; }),
                               1);

    constexpr int calls = 10000;
    std::vector<result<outcome_type>> outcomes;
    outcomes.reserve(calls);
    std::int64_t seq = 0;
    for (int i = 0; i < calls; ++i) {
      if (i % 5 == 4) {
        outcomes.push_back(dispatcher.dispatch(false, "now", boost::json::value(i), {}));
      } else if (i % 7 == 3) {
        outcomes.push_back(dispatcher.dispatch(false, "ordered", boost::json::value{{"seq", -1}}, {}));
      } else {
        outcomes.push_back(dispatcher.dispatch(false, "ordered", boost::json::value{{"seq", seq++}}, {}));
      }
    }
    int errors = 0;
    for (auto& outcome : outcomes) errors += outcome.get().index() == 1 ? 1 : 0;
    EXPECT_EQ(out_of_order.load(), 0);
    EXPECT_EQ(next.load(), seq);
    EXPECT_EQ(errors, calls - seq - calls / 5);
    EXPECT_LE(dispatcher.pooled_slots(), Dispatcher::slot_pool_capacity);
  }
  pool->shutdown();
}

}  // namespace
}  // namespace norvex
