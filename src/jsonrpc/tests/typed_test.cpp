// The typed layer of the dispatcher: params decoding (missing, positional, wrong member kinds, methods
// without params), void and optional results, re-registration under a running call, the error objects of
// handler failures wherever they are raised, and the routing of "$/progress" by normalised token.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/coro.hpp"
#include "core/thread_pool_executor.hpp"
#include "jsonrpc/dispatcher.hpp"
#include "protocol.lsp/methods.hpp"
#include "protocol/records.hpp"

namespace norvex {
namespace {

using outcome_type = Dispatcher::outcome_type;
using lsp_hover = protocol::lsp::methods::TextDocumentHover;

// The protocol's method types are read and written through their own entry points; the connection's
// own params, which have none, through the generic conversions.
static_assert(jsonrpc::has_json_entry_points<protocol::lsp::HoverParams>);
static_assert(jsonrpc::has_json_entry_points<std::optional<protocol::lsp::Hover>>);
static_assert(!jsonrpc::has_json_entry_points<protocol::SetTraceParams>);

// Holds back every coroutine that waits on it until it opens; waits after that go on at once.
class Gate {
 public:
  result<void> wait() {
    std::lock_guard lock(mutex_);
    if (open_) return make_ready_result<void>();
    waiters_.emplace_back();
    return waiters_.back().get_result();
  }
  void open() {
    std::vector<result_promise<void>> waiters;
    {
      std::lock_guard lock(mutex_);
      open_ = true;
      waiters.swap(waiters_);
    }
    for (auto& waiter : waiters) waiter.set_result();
  }

 private:
  std::mutex mutex_;
  bool open_ = false;
  std::vector<result_promise<void>> waiters_;
};

// An outcome as the reply would carry it: the result, or the error object.
boost::json::value json_of(const outcome_type& outcome) {
  if (outcome.index() == 0) return std::get<0>(outcome);
  return boost::json::value_from(std::get<1>(outcome));
}

class TypedDispatchTest : public ::testing::Test {
 protected:
  void TearDown() override { pool->shutdown(); }

  outcome_type call(std::string_view name, const std::optional<std::string>& params,
                    bool notification = false) {
    return dispatcher
        .dispatch(notification, name, params ? boost::json::parse(*params) : boost::json::value(), {})
        .get();
  }

  std::shared_ptr<coro::ThreadPoolExecutor> pool =
      std::make_shared<coro::ThreadPoolExecutor>(2, "typed-test");
  Dispatcher dispatcher{pool};
};

TEST_F(TypedDispatchTest, DecodesParamsAndWritesResults) {
  std::vector<std::string> logged;
  std::mutex logged_mutex;
  dispatcher.register_method(
      std::string(lsp_hover::name),
      Dispatcher::normalize_async_handler<lsp_hover::Result, lsp_hover::Params>(
          [](protocol::lsp::HoverParams params, std::stop_token) -> result<lsp_hover::Result> {
            if (params.position.line == 0) co_return std::nullopt;
            protocol::lsp::Hover hover;
            hover.contents = protocol::lsp::MarkedString(std::pmr::string(
                params.textDocument.uri.buffer().data(), params.textDocument.uri.buffer().size()));
            co_return hover;
          }));
  dispatcher.register_method("log", Dispatcher::normalize_any_handler<void, protocol::LogTraceParams>(
                                        [&](protocol::LogTraceParams params) {
                                          std::lock_guard lock(logged_mutex);
                                          logged.emplace_back(params.message);
                                        }));
  dispatcher.register_method("answer", Dispatcher::normalize_any_handler<int, void>([] { return 42; }));
  dispatcher.register_method("maybe",
                             Dispatcher::normalize_any_handler<std::optional<int>, protocol::CancelParams>(
                                 [](protocol::CancelParams params) -> std::optional<int> {
                                   if (params.id.index() == 3) return std::nullopt;
                                   return 7;
                                 }));

  const std::string position =
      R"({"textDocument":{"uri":"file:///a.sysml"},"position":{"line":1,"character":0}})";
  struct Case {
    std::string name;
    std::string method;
    std::optional<std::string> params;
    // The result, or the code of the error with whether its data names the failed check.
    std::optional<std::string> result;
    int code = 0;
    bool located = false;
  };
  const std::vector<Case> cases = {
      {"missing params", "textDocument/hover", std::nullopt, std::nullopt, -32602, true},
      {"params in an array", "textDocument/hover", "[" + position + "]", std::nullopt, -32602, true},
      {"member of the wrong kind", "textDocument/hover",
       R"({"textDocument":{"uri":"file:///a.sysml"},"position":{"line":"1","character":0}})", std::nullopt,
       -32602, true},
      {"optional result empty", "textDocument/hover",
       R"({"textDocument":{"uri":"file:///a.sysml"},"position":{"line":0,"character":0}})", "null"},
      {"optional result set", "textDocument/hover", position, R"({"contents":"file:///a.sysml"})"},
      // The JSON library's own refusal of a string member is the caller's fault as well.
      {"string member given a number", "log", R"({"message":42})", std::nullopt, -32602, true},
      {"void result", "log", R"({"message":"seen"})", "null"},
      {"no params record, none given", "answer", std::nullopt, "42"},
      {"no params record, an array given", "answer", "[1]", "42"},
      {"no params record, a string given", "answer", R"("x")", "42"},
      {"optional scalar set", "maybe", R"({"id":1})", "7"},
      {"optional scalar empty", "maybe", R"({"id":"s"})", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = json_of(call(c.method, c.params));
    if (c.result) {
      EXPECT_EQ(reply, boost::json::parse(*c.result));
      continue;
    }
    ASSERT_TRUE(reply.is_object()) << reply;
    EXPECT_EQ(reply.at("code"), c.code);
    const auto* data = reply.as_object().if_contains("data");
    EXPECT_EQ(data != nullptr && data->is_object() && data->as_object().contains("file"), c.located) << reply;
  }
  EXPECT_EQ(logged, std::vector<std::string>{"seen"});
}

TEST_F(TypedDispatchTest, ReRegistrationAffectsOnlyLaterCalls) {
  Gate gate;
  const auto version = [&](int number) {
    return Dispatcher::normalize_async_handler<int, void>([&gate, number](std::stop_token) -> result<int> {
      co_await gate.wait();
      co_return number;
    });
  };
  dispatcher.register_method("v", version(1));
  auto first = dispatcher.dispatch(false, "v", nullptr, {});
  dispatcher.register_method("v", version(2));
  auto second = dispatcher.dispatch(false, "v", nullptr, {});
  gate.open();
  EXPECT_EQ(json_of(first.get()), 1);
  EXPECT_EQ(json_of(second.get()), 2);
}

// Every way a handler can fail gives the same reply, whether it fails before or after it first waits.
TEST_F(TypedDispatchTest, HandlerFailuresGiveTheSameReplyBeforeAndAfterSuspending) {
  enum class Failure { response_error, system_error, runtime_error };
  const auto raise = [](Failure failure) {
    switch (failure) {
      case Failure::response_error:
        throw jsonrpc::ResponseError(-32001, "refused");
      case Failure::system_error:
        throw boost::system::system_error(make_error_code(boost::system::errc::invalid_argument));
      case Failure::runtime_error:
        throw std::runtime_error("broke");
    }
  };
  struct Case {
    Failure failure;
    int code;
  };
  for (const auto& c : std::vector<Case>{{Failure::response_error, -32001},
                                         {Failure::system_error, -32602},
                                         {Failure::runtime_error, -32603}}) {
    SCOPED_TRACE(c.code);
    Dispatcher local(pool);
    Gate gate;
    // A plain function that throws, a coroutine that throws before and after its first suspension, and a
    // plain handler wrapped by the dispatcher.
    local.register_method("plain",
                          Dispatcher::normalize_async_handler<int, void>([&](std::stop_token) -> result<int> {
                            raise(c.failure);
                            return make_ready_result<int>(0);
                          }));
    local.register_method("before",
                          Dispatcher::normalize_async_handler<int, void>([&](std::stop_token) -> result<int> {
                            raise(c.failure);
                            co_return 0;
                          }));
    local.register_method("after",
                          Dispatcher::normalize_async_handler<int, void>([&](std::stop_token) -> result<int> {
                            co_await gate.wait();
                            raise(c.failure);
                            co_return 0;
                          }));
    local.register_method("any", Dispatcher::normalize_any_handler<int, void>([&] {
                            raise(c.failure);
                            return 0;
                          }));
    std::vector<result<outcome_type>> calls;
    for (const auto* name : {"plain", "before", "after", "any"})
      calls.push_back(local.dispatch(false, name, nullptr, {}));
    gate.open();
    std::vector<boost::json::value> replies;
    for (auto& call : calls) replies.push_back(json_of(call.get()));
    EXPECT_EQ(replies[0].at("code"), c.code);
    for (const auto& reply : replies) EXPECT_EQ(reply, replies[0]);
  }
}

TEST_F(TypedDispatchTest, AnEmptyHandlerResultIsAnInternalError) {
  dispatcher.register_method(
      "empty", Dispatcher::normalize_async_handler<int, void>([](std::stop_token) { return result<int>(); }));
  const auto reply = json_of(call("empty", std::nullopt));
  EXPECT_EQ(reply.at("code"), -32603);
}

TEST_F(TypedDispatchTest, HandlersSeeTheStopToken) {
  dispatcher.register_method("stopped", Dispatcher::normalize_any_handler<bool, void>(
                                            [](std::stop_token stop) { return stop.stop_requested(); }));
  std::stop_source stop;
  stop.request_stop();
  // An ordered call stopped before its turn never runs; an immediate one runs and sees the stop.
  EXPECT_EQ(json_of(dispatcher.dispatch(false, "stopped", nullptr, stop.get_token()).get()).at("code"),
            -32800);
  dispatcher.register_method("stopped",
                             Dispatcher::normalize_any_handler<bool, void>(
                                 [](std::stop_token stop) { return stop.stop_requested(); }),
                             1);
  EXPECT_EQ(json_of(dispatcher.dispatch(false, "stopped", nullptr, stop.get_token()).get()), true);
}

TEST_F(TypedDispatchTest, RoutesProgressByNormalisedToken) {
  std::mutex mutex;
  std::vector<std::pair<protocol::ProgressToken, boost::json::value>> unhandled;
  auto slot = dispatcher.unhandled_progress_signal()->connect(
      [&](protocol::ProgressToken token, boost::json::value value) {
        std::lock_guard lock(mutex);
        unhandled.emplace_back(std::move(token), std::move(value));
      });
  std::vector<boost::json::value> by_number;
  std::vector<boost::json::value> by_text;
  const auto collect = [&](std::vector<boost::json::value>& into) {
    return Dispatcher::normalize_any_handler<void, boost::json::value>(
        [&into, &mutex](boost::json::value value) {
          std::lock_guard lock(mutex);
          into.push_back(std::move(value));
        });
  };
  // Registered under the signed form of 3: the reports' 3 and 3.0 still find it.
  dispatcher.register_progress_method(std::int64_t{3}, collect(by_number));
  dispatcher.register_progress_method(std::pmr::string("tok"), collect(by_text));

  struct Case {
    std::string params;
    std::optional<protocol::ProgressToken> unhandled_token;
    int code = 0;
  };
  const std::vector<Case> cases = {
      {R"({"token":3,"value":{"n":1}})", std::nullopt},
      {R"({"token":3.0,"value":{"n":2}})", std::nullopt},
      {R"({"token":"tok","value":"t"})", std::nullopt},
      {R"({"token":5,"value":{"n":3}})", std::uint64_t{5}},
      {R"({"token":5.0,"value":{"n":4}})", std::uint64_t{5}},
      {R"({"token":-2})", std::int64_t{-2}},
      {R"({"token":2.5,"value":1})", 2.5},
      {R"({"token":"3","value":1})", std::pmr::string("3")},
      {R"({"value":1})", std::nullopt, -32602},
      {R"([3])", std::nullopt, -32602},
  };
  std::size_t expected_unhandled = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    const auto reply = json_of(call("$/progress", c.params, true));
    if (c.code != 0) {
      EXPECT_EQ(reply.at("code"), c.code);
      continue;
    }
    EXPECT_EQ(reply, nullptr);
    if (!c.unhandled_token) continue;
    std::lock_guard lock(mutex);
    ASSERT_EQ(unhandled.size(), ++expected_unhandled);
    EXPECT_EQ(unhandled.back().first, *c.unhandled_token);
    const auto params = boost::json::parse(c.params).as_object();
    const auto* value = params.if_contains("value");
    EXPECT_EQ(unhandled.back().second, value != nullptr ? *value : boost::json::value());
  }
  EXPECT_EQ(by_number, (std::vector<boost::json::value>{boost::json::parse(R"({"n":1})"),
                                                        boost::json::parse(R"({"n":2})")}));
  EXPECT_EQ(by_text, std::vector<boost::json::value>{"t"});
}

TEST_F(TypedDispatchTest, AProgressMethodThatFailsFailsTheReport) {
  dispatcher.register_progress_method(
      std::pmr::string("t"),
      Dispatcher::normalize_any_handler<void, protocol::LogTraceParams>(
          [](protocol::LogTraceParams) { throw jsonrpc::ResponseError(-32001, "no"); }));
  EXPECT_EQ(json_of(call("$/progress", R"({"token":"t","value":{"message":"m"}})", true)).at("code"), -32001);
  EXPECT_EQ(json_of(call("$/progress", R"({"token":"t","value":{"message":1}})", true)).at("code"), -32602);
}

TEST(KeyNormalisation, OneKeyPerValue) {
  using Key = protocol::ProgressToken;
  struct Case {
    Key in;
    Key out;
  };
  const std::vector<Case> cases = {
      {std::int64_t{7}, std::uint64_t{7}},
      {7.0, std::uint64_t{7}},
      {std::uint64_t{7}, std::uint64_t{7}},
      {-0.0, std::uint64_t{0}},
      {std::int64_t{-3}, std::int64_t{-3}},
      {-3.0, std::int64_t{-3}},
      {18446744073709549568.0, std::uint64_t{18446744073709549568ULL}},
      {18446744073709551616.0, 18446744073709551616.0},
      {-9223372036854775808.0, std::int64_t{INT64_MIN}},
      {-9223372036854777856.0, -9223372036854777856.0},
      {7.5, 7.5},
      {std::pmr::string("7"), std::pmr::string("7")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.index());
    EXPECT_EQ(jsonrpc::normalize_key(c.in), c.out);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(std::get<double>(jsonrpc::normalize_key(nan))));
}

}  // namespace
}  // namespace norvex
