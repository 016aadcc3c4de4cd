// The connection's own methods and typed requests over the in-memory transport: "$/setTrace" and the
// forwarding of the log as "$/logTrace", the peer's "$/logTrace", "$/cancelRequest" by normalised id for
// running and still-waiting calls, and typed outgoing requests with their errors, cancellation and
// disposal.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <atomic>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/thread_pool_executor.hpp"
#include "jsonrpc/connection.hpp"
#include "jsonrpc/tests/support/memory_transport.hpp"
#include "protocol/records.hpp"
#include "testing/eventually.hpp"

namespace norvex {
namespace {

using namespace std::chrono_literals;

using testing::eventually;

using jsonrpc::testing::texts;

class BuiltinMethodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
    log->set_pattern("%l %v");
    logger = std::make_shared<spdlog::logger>("builtin-test", log);
    logger->set_level(spdlog::level::info);
    auto transport = jsonrpc::testing::make_memory_transport();
    peer = transport.peer;
    connection = Connection::create(
        jsonrpc::ConnectionOptions(std::move(transport.source), std::move(transport.sink), handlers, loop)
            .with_logger(logger));
    auto& dispatcher = connection->dispatcher();
    // Blocks its handler thread until released, so that later ordered calls wait for their turn.
    dispatcher.register_method("block", Dispatcher::normalize_any_handler<int, void>([this] {
                                 blocking = true;
                                 while (!released) std::this_thread::sleep_for(1ms);
                                 return 1;
                               }));
    dispatcher.register_method("count",
                               Dispatcher::normalize_any_handler<int, void>([this] { return ++counted; }));
    // Waits for the gate without holding a thread, then tells whether it was asked to stop.
    dispatcher.register_method(
        "wait", Dispatcher::normalize_async_handler<bool, void>([this](std::stop_token stop) -> result<bool> {
          result<void> opened;
          {
            std::lock_guard lock(gate_mutex);
            opened = gate.get_result();
          }
          ++waiting;
          co_await opened;
          co_return stop.stop_requested();
        }));
    listening = connection->listen();
  }

  void TearDown() override {
    released = true;
    open_gate();
    connection->dispose();
    if (listening) listening.wait();
    handlers->shutdown();
    loop->shutdown();
  }

  // Resumes the waiting call outside the lock, which a new call takes.
  void open_gate() {
    result_promise<void> opened;
    {
      std::lock_guard lock(gate_mutex);
      opened = std::exchange(gate, result_promise<void>());
    }
    if (opened) opened.set_result();
  }

  // Sends and waits until the connection has processed `count` messages in all.
  void send_processed(const std::string& message) {
    ++sent;
    peer->send(boost::json::parse(message));
    ASSERT_TRUE(eventually([&] { return connection->processed_message_count() == sent; })) << message;
  }

  // Waits until every task posted to the connection's executor so far has run, the writes of forwarded
  // records among them: the executor runs its tasks one at a time, in order.
  void drain() {
    result_promise<void> done;
    auto finished = done.get_result();
    connection->executor()->post([done = std::move(done)]() mutable { done.set_result(); });
    finished.get();
  }

  std::size_t log_count(const std::string& text) const {
    const auto lines = log->last_formatted();
    return static_cast<std::size_t>(std::ranges::count_if(
        lines, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  }

  std::shared_ptr<coro::ThreadPoolExecutor> handlers =
      std::make_shared<coro::ThreadPoolExecutor>(2, "builtin");
  std::shared_ptr<coro::WorkerThreadExecutor> loop =
      std::make_shared<coro::WorkerThreadExecutor>("builtin-loop");
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log;
  std::shared_ptr<spdlog::logger> logger;
  std::shared_ptr<jsonrpc::testing::MemoryPeer> peer;
  std::shared_ptr<Connection> connection;
  result<void> listening;
  std::mutex gate_mutex;
  result_promise<void> gate;
  std::atomic<int> waiting{0};
  std::atomic<int> counted{0};
  std::atomic<bool> blocking{false};
  std::atomic<bool> released{false};
  std::uint64_t sent = 0;
};

TEST_F(BuiltinMethodsTest, SetTraceChangesTheSettingOrRefusesItsParams) {
  struct Case {
    std::string params;
    TraceValue before;
    TraceValue after;
  };
  const std::vector<Case> cases = {
      {R"({"value":"messages"})", TraceValue::off, TraceValue::messages},
      {R"({"value":"verbose"})", TraceValue::off, TraceValue::verbose},
      {R"({"value":"off"})", TraceValue::verbose, TraceValue::off},
      {R"({"value":"bogus"})", TraceValue::messages, TraceValue::off},
      {R"({"value":1})", TraceValue::messages, TraceValue::messages},
      {R"({})", TraceValue::verbose, TraceValue::verbose},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    connection->set_trace(c.before);
    peer->clear_written();
    send_processed(R"({"jsonrpc":"2.0","id":1,"method":"$/setTrace","params":)" + c.params + "}");
    EXPECT_EQ(connection->trace(), c.after);
    const auto replies = peer->written();
    const auto reply =
        std::ranges::find_if(replies, [](const auto& message) { return message.as_object().contains("id"); });
    ASSERT_NE(reply, replies.end());
    if (c.before != c.after || c.params.find("bogus") != std::string::npos) {
      EXPECT_EQ(reply->at("result"), nullptr);
    } else {
      EXPECT_EQ(reply->at("error").at("code"), -32602);
    }
  }
}

TEST_F(BuiltinMethodsTest, ForwardsEveryLogRecordWhileTheTraceIsOn) {
  const auto forwarded = [&] {
    std::vector<std::string> messages;
    for (const auto& message : peer->written()) messages.push_back(boost::json::serialize(message));
    return messages;
  };
  logger->error("not forwarded: off");
  drain();
  EXPECT_EQ(forwarded(), std::vector<std::string>{});

  for (const auto trace : {TraceValue::messages, TraceValue::verbose}) {
    peer->clear_written();
    connection->set_trace(trace);
    logger->info("first");
    logger->warn("second");
    ASSERT_TRUE(peer->wait_until_written(2));
    const auto messages = forwarded();
    ASSERT_EQ(messages.size(), 2U);
    for (std::size_t n = 0; n < 2; ++n) {
      const std::string word = n == 0 ? "first" : "second";
      SCOPED_TRACE(messages[n]);
      EXPECT_TRUE(messages[n].starts_with(R"({"jsonrpc":"2.0","method":"$/logTrace","params":{"message":")"));
      EXPECT_TRUE(messages[n].ends_with(word + R"(\r\n"}})"));
      // One line end only, whatever the pattern's own.
      EXPECT_FALSE(messages[n].ends_with(R"(\n\r\n"}})"));
    }
  }
  connection->set_trace(TraceValue::off);
  peer->clear_written();
  logger->error("not forwarded: off again");
  drain();
  EXPECT_EQ(forwarded(), std::vector<std::string>{});
}

TEST_F(BuiltinMethodsTest, ThePeersTraceIsLoggedAndNeverEchoed) {
  connection->set_trace(TraceValue::messages);
  send_processed(R"({"jsonrpc":"2.0","method":"$/logTrace","params":{"message":"a","verbose":"b"}})");
  send_processed(R"({"jsonrpc":"2.0","method":"$/logTrace","params":{"message":"c"}})");
  drain();
  EXPECT_EQ(texts(peer->written()), std::vector<std::string>{});
  EXPECT_EQ(log_count("info a\nb"), 1U);
  EXPECT_EQ(log_count("info c"), 1U);
}

// The failure of a forwarded record's write is logged, and that record is not forwarded in turn.
TEST_F(BuiltinMethodsTest, AFailedForwardIsNotForwardedAgain) {
  connection->set_trace(TraceValue::messages);
  peer->fail_writes(1, "broken pipe");
  logger->info("lost");
  ASSERT_TRUE(eventually([&] { return log_count("Failed to write message: broken pipe") == 1; }));
  drain();
  logger->info("kept");
  drain();
  const auto written = texts(peer->written());
  ASSERT_EQ(written.size(), 1U);
  EXPECT_TRUE(written[0].ends_with(R"(kept\r\n"}})")) << written[0];
  EXPECT_EQ(log_count("Failed to write message"), 1U);
}

// The logger keeps the sink, the sink does not keep its connection; records that reach it later are
// dropped.
TEST_F(BuiltinMethodsTest, TheSinkDoesNotKeepItsConnection) {
  auto transport = jsonrpc::testing::make_memory_transport();
  auto other = Connection::create(
      jsonrpc::ConnectionOptions(std::move(transport.source), std::move(transport.sink), handlers, loop)
          .with_logger(logger)
          .with_trace(TraceValue::messages));
  EXPECT_EQ(logger->sinks().size(), 3U);
  // A new logger takes the sink over; the old one forwards nothing of this connection any more.
  auto next_log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  auto next = std::make_shared<spdlog::logger>("next", next_log);
  other->set_logger(next);
  EXPECT_EQ(logger->sinks().size(), 2U);
  ASSERT_EQ(next->sinks().size(), 2U);
  EXPECT_EQ(next->sinks()[1], other->log_sink());
  other->set_logger(logger);
  EXPECT_EQ(next->sinks().size(), 1U);
  const std::weak_ptr<Connection> weak = other;
  other.reset();
  EXPECT_TRUE(weak.expired());
  logger->info("after the end");
  EXPECT_EQ(transport.peer->written_count(), 0U);
}

TEST_F(BuiltinMethodsTest, ARequestWaitingForItsTurnIsCancelledWithoutRunning) {
  peer->send(boost::json::parse(R"({"jsonrpc":"2.0","id":1,"method":"block"})"));
  ASSERT_TRUE(eventually([&] { return blocking.load(); }));
  peer->send(boost::json::parse(R"({"jsonrpc":"2.0","id":2,"method":"count"})"));
  ASSERT_TRUE(eventually([&] { return connection->dispatcher().arrivals() == 2; }));
  sent = 2;
  peer->send(boost::json::parse(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":2}})"));
  ASSERT_TRUE(eventually([&] { return connection->processed_message_count() == 1; }));
  released = true;
  auto replies = texts(peer->wait_written(2));
  std::ranges::sort(replies);
  EXPECT_EQ(replies,
            (std::vector<std::string>{
                R"({"jsonrpc":"2.0","id":1,"result":1})",
                R"({"jsonrpc":"2.0","id":2,"error":{"code":-32800,"message":"request cancelled"}})"}));
  EXPECT_EQ(counted.load(), 0);
}

TEST_F(BuiltinMethodsTest, CancellationFindsTheRequestByItsNormalisedId) {
  struct Case {
    std::string request_id;
    std::string cancel_id;
    bool found;
  };
  const std::vector<Case> cases = {
      {"7.0", "7", true},
      {"7", "7.0", true},
      {"7", "\"7\"", false},
      {"\"7\"", "\"7\"", true},
      {"-5", "-5", true},
      {"-5", "-5.0", true},
      {"18446744073709551615", "18446744073709551615", true},
      {"8", "9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request_id + " cancelled by " + c.cancel_id);
    peer->clear_written();
    const int before = waiting.load();
    peer->send(boost::json::parse(R"({"jsonrpc":"2.0","id":)" + c.request_id + R"(,"method":"wait"})"));
    ASSERT_TRUE(eventually([&] { return waiting.load() == before + 1; }));
    send_processed(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":)" + c.cancel_id + "}}");
    EXPECT_EQ(peer->written_count(), 0U);
    open_gate();
    ++sent;
    const auto replies = peer->wait_written(1);
    ASSERT_EQ(replies.size(), 1U);
    if (c.found) {
      EXPECT_EQ(replies[0].at("error").at("code"), -32800);
    } else {
      EXPECT_EQ(replies[0].at("result"), false);
    }
    ASSERT_TRUE(eventually([&] { return connection->processed_message_count() == sent; }));
  }
}

TEST_F(BuiltinMethodsTest, TypedRequestsReadResultsAndPeerErrors) {
  using protocol::LogTraceParams;
  auto first = Connection::send_request<int>(connection, "client/one", LogTraceParams{.message = "x"});
  auto second = Connection::send_request<std::optional<std::string>>(connection, "client/two", nullptr);
  auto written = texts(peer->wait_written(2));
  std::ranges::sort(written);
  EXPECT_EQ(written, (std::vector<std::string>{
                         R"({"jsonrpc":"2.0","method":"client/one","params":{"message":"x"},"id":1})",
                         R"({"jsonrpc":"2.0","method":"client/two","params":null,"id":2})"}));
  peer->send(boost::json::parse(R"({"jsonrpc":"2.0","id":1,"result":5})"));
  peer->send(boost::json::parse(R"({"jsonrpc":"2.0","id":2,"result":null})"));
  EXPECT_EQ(first.get(), 5);
  EXPECT_EQ(second.get(), std::nullopt);

  struct Case {
    std::string answer;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"("error":{"code":-32001,"message":"nope"})", -32001, "nope"},
      {R"("error":"bad")", -32602, ""},
      {R"("error":{"code":"1","message":"m"})", -32602, ""},
      {R"("result":"text")", -32602, ""},
  };
  std::uint64_t id = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto request = Connection::send_request<int>(connection, "client/ask", nullptr);
    ASSERT_TRUE(peer->wait_until_written(id));
    peer->send(boost::json::parse(R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) + "," + c.answer + "}"));
    try {
      request.get();
      ADD_FAILURE() << "no error";
    } catch (const jsonrpc::RpcError& error) {
      EXPECT_EQ(error.code(), c.code);
      if (!c.message.empty()) {
        EXPECT_STREQ(error.what(), c.message.c_str());
      }
    }
  }
  // A void request ignores its result.
  auto done = Connection::send_request<void>(connection, "client/void", nullptr);
  ASSERT_TRUE(peer->wait_until_written(id));
  peer->send(boost::json::parse(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":[1]})"));
  EXPECT_NO_THROW(done.get());
}

TEST_F(BuiltinMethodsTest, AStoppedRequestIsCancelledNotAnsweredWithNull) {
  std::stop_source stop;
  auto request =
      Connection::send_request<void>(connection, "client/registerCapability", nullptr, stop.get_token());
  ASSERT_TRUE(peer->wait_until_written(1));
  stop.request_stop();
  try {
    request.get();
    ADD_FAILURE() << "a cancelled request succeeded";
  } catch (const jsonrpc::RpcError& error) {
    EXPECT_EQ(error.code(), -32800);
    EXPECT_STREQ(error.what(), "request cancelled");
  }
  EXPECT_EQ(texts(peer->wait_written(2)).back(),
            R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":1}})");
  // The peer's late answer is dropped.
  send_processed(R"({"jsonrpc":"2.0","id":1,"result":null})");
  EXPECT_TRUE(eventually([&] { return !connection->has_pending_requests(); }));

  // Stopped before it is sent: nothing goes out and the id is not used.
  auto never = Connection::send_request<int>(connection, "client/never", nullptr, stop.get_token());
  EXPECT_THROW(never.get(), jsonrpc::RpcError);
  auto next = Connection::send_request<int>(connection, "client/next", nullptr);
  const auto written = texts(peer->wait_written(3));
  ASSERT_EQ(written.size(), 3U);
  EXPECT_EQ(written[2], R"({"jsonrpc":"2.0","method":"client/next","params":null,"id":2})");
  connection->dispose();
  try {
    next.get();
    ADD_FAILURE() << "a rejected request succeeded";
  } catch (const jsonrpc::RpcError& error) {
    EXPECT_EQ(error.code(), -32802);
  }
}

}  // namespace
}  // namespace norvex
