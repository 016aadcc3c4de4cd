// The connection over the in-memory transport: envelope checks and replies, requests and responses,
// disposal, cancellation, a second listen, failing writes and the traffic trace.
#include "jsonrpc/connection.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/thread_pool_executor.hpp"
#include "jsonrpc/lsp.hpp"
#include "jsonrpc/tests/support/memory_transport.hpp"
#include "jsonrpc/tests/support/test_methods.hpp"
#include "testing/eventually.hpp"

namespace norvex {
namespace {

using jsonrpc::testing::make_method;
using outcome_type = Dispatcher::outcome_type;
using namespace std::chrono_literals;

using testing::eventually;

using jsonrpc::testing::texts;

const std::string invalid_request =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request"}})";

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { start(TraceValue::off); }

  void start(TraceValue trace, spdlog::level::level_enum level = spdlog::level::debug) {
    log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
    log->set_pattern("%l %v");
    auto logger = std::make_shared<spdlog::logger>("connection-test", log);
    logger->set_level(level);
    auto transport = jsonrpc::testing::make_memory_transport();
    peer = transport.peer;
    connection = Connection::create(
        jsonrpc::ConnectionOptions(std::move(transport.source), std::move(transport.sink), handlers, loop)
            .with_logger(logger)
            .with_trace(trace));
    auto& dispatcher = connection->dispatcher();
    dispatcher.register_method(
        "echo", make_method([](boost::json::value params,
                               std::stop_token) -> result<outcome_type> { co_return params; },
                            [](const boost::json::value& params) {
                              return !(params.is_object() && params.as_object().contains("bad"));
                            }));
    dispatcher.register_method("fail",
                               make_method([](boost::json::value, std::stop_token) -> result<outcome_type> {
                                 throw std::runtime_error("boom");
                               }));
    dispatcher.register_method(
        "wait", make_method([this](boost::json::value, std::stop_token stop) -> result<outcome_type> {
          auto opened = gate.get_result();
          wait_started = true;
          co_await opened;
          stopped_seen = stop.stop_requested();
          co_return boost::json::value("handler value");
        }));
    listening = connection->listen();
  }

  void TearDown() override {
    connection->dispose();
    if (listening) listening.wait();
    if (gate) gate.set_result();
    handlers->shutdown();
    loop->shutdown();
  }

  // Sends the messages, waits until the connection has processed them, and gives back what it wrote
  // meanwhile.
  std::vector<std::string> exchange(const std::vector<boost::system::result<boost::json::value>>& messages) {
    const auto before = peer->written_count();
    for (const auto& message : messages) {
      ++sent;
      if (message) {
        peer->send(*message);
      } else {
        peer->send_error(message.error());
      }
    }
    EXPECT_TRUE(eventually([&] { return connection->processed_message_count() == sent; }));
    const auto all = texts(peer->written());
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }

  std::vector<std::string> log_lines() const { return log->last_formatted(); }
  std::size_t log_count(const std::string& text) const {
    const auto lines = log_lines();
    return static_cast<std::size_t>(std::ranges::count_if(
        lines, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  }

  std::shared_ptr<coro::ThreadPoolExecutor> handlers =
      std::make_shared<coro::ThreadPoolExecutor>(2, "rpc-handlers");
  std::shared_ptr<coro::WorkerThreadExecutor> loop = std::make_shared<coro::WorkerThreadExecutor>("rpc-loop");
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log;
  std::shared_ptr<jsonrpc::testing::MemoryPeer> peer;
  std::shared_ptr<Connection> connection;
  result<void> listening;
  result_promise<void> gate;
  std::atomic<bool> wait_started{false};
  std::atomic<bool> stopped_seen{false};
  std::uint64_t sent = 0;
};

// A frame body as the decoder gives it: a value, or the parse error.
boost::system::result<boost::json::value> body(std::string_view text) {
  jsonrpc::MessageDecoder decoder;
  auto decoded =
      decoder.decode("Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + std::string(text));
  if (!decoded) return decoded.error();
  return **decoded;
}

TEST_F(ConnectionTest, ChecksEnvelopesAndAnswersInMemberOrder) {
  const std::string parse_error = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":)" +
                                  boost::json::serialize(boost::json::value(body("{x").error().what())) +
                                  "}}";
  struct Case {
    std::string body;
    std::vector<std::string> replies;
  };
  const std::vector<Case> cases = {
      {"[1,2]", {invalid_request, invalid_request}},
      {"[]", {}},
      {"42", {invalid_request}},
      {"{x", {parse_error}},
      {R"({"jsonrpc":2.0,"id":1,"method":"echo"})", {invalid_request}},
      {R"({"id":1,"method":"echo"})", {invalid_request}},
      {R"({"jsonrpc":"2.0","id":5.0,"method":"echo","params":[1]})",
       {R"({"jsonrpc":"2.0","id":5,"result":[1]})"}},
      {R"({"jsonrpc":"2.0","id":5.5,"method":"echo"})", {R"({"jsonrpc":"2.0","id":5.5E0,"result":null})"}},
      {R"({"jsonrpc":"2.0","id":"abc","method":"echo","params":{"a":1}})",
       {R"({"jsonrpc":"2.0","id":"abc","result":{"a":1}})"}},
      {R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"echo"})",
       {R"({"jsonrpc":"2.0","id":18446744073709551615,"result":null})"}},
      // An id that is neither string, number nor null is no notification.
      {R"({"jsonrpc":"2.0","id":true,"method":"echo"})", {invalid_request}},
      {R"({"jsonrpc":"2.0","id":[1],"method":"echo"})", {invalid_request}},
      {R"({"jsonrpc":"2.0","id":3,"method":"nope"})",
       {R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method nope not found"}})"}},
      {R"({"jsonrpc":"2.0","method":"nope"})", {}},
      {R"({"jsonrpc":"2.0","id":4,"method":"$/nothing"})", {R"({"jsonrpc":"2.0","id":4,"result":null})"}},
      {R"({"jsonrpc":"2.0","method":"$/nothing"})", {}},
      // A notification is never answered, not even when it fails.
      {R"({"jsonrpc":"2.0","method":"fail"})", {}},
      {R"({"jsonrpc":"2.0","method":"echo","params":{"bad":1}})", {}},
      {R"({"jsonrpc":"2.0","id":6,"method":"fail"})",
       {R"({"jsonrpc":"2.0","id":6,"error":{"code":-32603,"message":"boom"}})"}},
      {R"({"jsonrpc":"2.0","id":9,"method":"echo","params":{"bad":1}})",
       {R"({"jsonrpc":"2.0","id":9,"error":{"code":-32602,"message":"Invalid argument"}})"}},
      {R"({"jsonrpc":"2.0","id":7,"method":5})", {invalid_request}},
      {R"({"jsonrpc":"2.0","id":8})", {invalid_request}},
      {R"([{"jsonrpc":"2.0","id":1,"method":"echo"},{"jsonrpc":"2.0","id":2,"method":"echo"},7])",
       {R"({"jsonrpc":"2.0","id":1,"result":null})", R"({"jsonrpc":"2.0","id":2,"result":null})",
        invalid_request}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto replies = exchange({body(c.body)});
    auto expected = c.replies;
    std::ranges::sort(replies);
    std::ranges::sort(expected);
    EXPECT_EQ(replies, expected);
  }
  EXPECT_EQ(log_count("Notification fail failed (-32603): boom"), 1U);
  EXPECT_EQ(connection->received_message_count(), cases.size());
}

TEST_F(ConnectionTest, SendsRequestsNotificationsAndProgressInMemberOrder) {
  std::vector<result<Connection::response_type>> responses;
  for (int n = 0; n < 3; ++n) {
    // Started on the connection's executor, the senders take their ids in the order of these calls.
    responses.push_back(Connection::vsend_request(coro::executor_tag{}, connection->executor(), connection,
                                                  "client/ask", boost::json::value{{"n", n}}));
  }
  auto written = texts(peer->wait_written(3));
  std::ranges::sort(written);
  EXPECT_EQ(written, (std::vector<std::string>{
                         R"({"jsonrpc":"2.0","method":"client/ask","params":{"n":0},"id":1})",
                         R"({"jsonrpc":"2.0","method":"client/ask","params":{"n":1},"id":2})",
                         R"({"jsonrpc":"2.0","method":"client/ask","params":{"n":2},"id":3})",
                     }));
  EXPECT_TRUE(connection->has_pending_requests());
  exchange({boost::json::parse(R"({"jsonrpc":"2.0","id":2,"result":"two"})"),
            boost::json::parse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"no"}})"),
            boost::json::parse(R"({"jsonrpc":"2.0","id":3,"error":"bad"})"),
            // Neither names a request of this connection: dropped, the first with a line.
            boost::json::parse(R"({"jsonrpc":"2.0","id":"x","result":1})"),
            boost::json::parse(R"({"jsonrpc":"2.0","id":99,"result":1})")});
  const auto first = responses[0].get();
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error(), boost::json::parse(R"({"code":-32000,"message":"no"})"));
  EXPECT_EQ(responses[1].get().value(), boost::json::value("two"));
  EXPECT_EQ(responses[2].get().error(), boost::json::value("bad"));
  EXPECT_TRUE(eventually([&] { return !connection->has_pending_requests(); }));
  EXPECT_EQ(log_count("error <-- Error (3): invalid error object"), 1U);
  EXPECT_EQ(log_count("error <-- Error (1): no"), 1U);
  EXPECT_EQ(log_count("info <-- response:<unknown method> (\"x\")"), 1U);
  EXPECT_EQ(log_count("(99)"), 0U);

  connection->send_notification("note", boost::json::value{{"k", true}}).get();
  Connection::vsend_progress(coro::executor_tag{}, handlers, connection, std::pmr::string("tok"),
                             boost::json::value(5))
      .get();
  Connection::vsend_progress(coro::executor_tag{}, handlers, connection, std::uint64_t{7}, nullptr).get();
  const auto all = texts(peer->written());
  ASSERT_EQ(all.size(), 6U);
  EXPECT_EQ(all[3], R"({"jsonrpc":"2.0","method":"note","params":{"k":true}})");
  EXPECT_EQ(all[4], R"({"jsonrpc":"2.0","method":"$/progress","params":{"token":"tok","value":5}})");
  EXPECT_EQ(all[5], R"({"jsonrpc":"2.0","method":"$/progress","params":{"token":7,"value":null}})");
}

TEST_F(ConnectionTest, DisposeRejectsPendingRequestsAndStopsRequestsInProgress) {
  auto one = Connection::vsend_request(coro::executor_tag{}, handlers, connection, "a", nullptr);
  auto two = Connection::vsend_request(coro::executor_tag{}, handlers, connection, "b", nullptr);
  peer->wait_written(2);
  peer->send(boost::json::parse(R"({"jsonrpc":"2.0","id":11,"method":"wait"})"));
  ASSERT_TRUE(eventually([&] { return wait_started.load(); }));

  connection->dispose();
  EXPECT_TRUE(connection->is_disposed());
  const auto rejection = boost::json::parse(
      R"({"code":-32802,"message":"Pending response rejected since connection got disposed"})");
  EXPECT_EQ(one.get().error(), rejection);
  EXPECT_EQ(two.get().error(), rejection);
  listening.get();  // ends normally once disposed
  EXPECT_TRUE(eventually([&] { return !connection->has_pending_requests(); }));
  connection->dispose();
  EXPECT_TRUE(connection->is_disposed());

  // The handler in progress sees its stop; its -32800 reply fails in the closed sink.
  gate.set_result();
  EXPECT_TRUE(eventually([&] { return connection->processed_message_count() == 1; }));
  EXPECT_TRUE(stopped_seen.load());
  EXPECT_EQ(log_count("Failed to write message: Cannot write to closed writer"), 1U);
  EXPECT_THROW(connection->send_notification("late", nullptr).get(), std::runtime_error);
}

// Disposal meets senders that are still registering: each ends, rejected or failing in the closed
// sink, and the table of pending requests is touched on the connection's executor only.
TEST_F(ConnectionTest, DisposeWhileRequestsAreBeingSent) {
  std::vector<result<Connection::response_type>> responses;
  for (int n = 0; n < 200; ++n) {
    responses.push_back(
        Connection::vsend_request(coro::executor_tag{}, connection->executor(), connection, "a", nullptr));
  }
  peer->wait_until_written(20);
  connection->dispose();
  for (auto& response : responses) {
    try {
      EXPECT_EQ(response.get().error().at("code"), -32802);
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), "Cannot write to closed writer");
    }
  }
  EXPECT_TRUE(eventually([&] { return !connection->has_pending_requests(); }));
}

TEST_F(ConnectionTest, ACancelledRequestIsAnsweredAsCancelled) {
  peer->send(boost::json::parse(R"({"jsonrpc":"2.0","id":10,"method":"wait"})"));
  ASSERT_TRUE(eventually([&] { return wait_started.load(); }));
  // Processed: the cancellation; the request itself is still waiting.
  EXPECT_TRUE(
      exchange({boost::json::parse(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":10}})")})
          .empty());
  const auto before = peer->written_count();
  gate.set_result();
  const auto replies = texts(peer->wait_written(before + 1));
  ASSERT_EQ(replies.size(), before + 1);
  EXPECT_EQ(replies.back(),
            R"({"jsonrpc":"2.0","id":10,"error":{"code":-32800,"message":"request cancelled"}})");
  EXPECT_TRUE(stopped_seen.load());
}

TEST_F(ConnectionTest, ASecondListenFailsAndTheFirstGoesOn) {
  try {
    connection->listen().get();
    ADD_FAILURE() << "the second listen succeeded";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "JSON-RPC is already listening");
  }
  EXPECT_TRUE(connection->is_listening());
  EXPECT_EQ(exchange({boost::json::parse(R"({"jsonrpc":"2.0","id":1,"method":"echo"})")}),
            std::vector<std::string>{R"({"jsonrpc":"2.0","id":1,"result":null})"});
}

TEST_F(ConnectionTest, AFailedWriteIsLoggedAndTheNextWriteProceeds) {
  peer->fail_writes(1, "disk full");
  EXPECT_TRUE(exchange({boost::json::parse(R"({"jsonrpc":"2.0","id":1,"method":"echo"})")}).empty());
  EXPECT_EQ(log_count("error Failed to write message: disk full"), 1U);
  EXPECT_EQ(exchange({boost::json::parse(R"({"jsonrpc":"2.0","id":2,"method":"echo"})")}),
            std::vector<std::string>{R"({"jsonrpc":"2.0","id":2,"result":null})"});
  peer->fail_writes(1, "pipe gone");
  EXPECT_THROW(connection->send_notification("note", nullptr).get(), std::runtime_error);
  EXPECT_EQ(log_count("error Failed to write message: pipe gone"), 1U);
}

TEST_F(ConnectionTest, TracesTrafficWithPayloadsWhereAsked) {
  struct Case {
    std::string name;
    TraceValue trace;
    spdlog::level::level_enum level;
    bool payloads;
  };
  const std::vector<Case> cases = {
      {"messages at debug", TraceValue::messages, spdlog::level::debug, false},
      {"verbose at debug", TraceValue::verbose, spdlog::level::debug, true},
      {"messages at trace", TraceValue::messages, spdlog::level::trace, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    handlers = std::make_shared<coro::ThreadPoolExecutor>(2, "rpc-handlers");
    loop = std::make_shared<coro::WorkerThreadExecutor>("rpc-loop");
    gate = {};
    sent = 0;
    start(c.trace, c.level);
    exchange({boost::json::parse(R"({"jsonrpc":"2.0","id":7,"method":"echo","params":{"a":1}})"),
              boost::json::parse(R"({"jsonrpc":"2.0","id":"s","method":"fail"})"),
              boost::json::parse(R"({"jsonrpc":"2.0","id":5.5,"method":"echo"})"),
              boost::json::parse(R"({"jsonrpc":"2.0","method":"$/logTrace","params":{"message":"m"}})")});
    connection->send_notification("note", nullptr).get();
    const std::string payload = ":\n{\n  \"a\": 1\n}";
    EXPECT_EQ(log_count("debug <-- echo (7)" + (c.payloads ? payload : std::string())), 1U);
    EXPECT_EQ(log_count("debug --> reply:echo (7) "), 1U);
    EXPECT_EQ(log_count("debug <-- fail (\"s\")"), 1U);
    // Error replies show their payload whatever the settings.
    EXPECT_EQ(log_count("error --> error:fail (\"s\"):\n{\n  \"code\": -32603,"), 1U);
    EXPECT_EQ(log_count("debug <-- echo (null)"), 1U);
    EXPECT_EQ(log_count("$/logTrace"), 0U);
    EXPECT_EQ(log_count("debug --> note"), 1U);
    const auto lines = log_lines();
    const auto reply = std::ranges::find_if(
        lines, [](const std::string& line) { return line.find("--> reply:echo (7) ") != std::string::npos; });
    ASSERT_NE(reply, lines.end());
    EXPECT_NE(reply->find(" ms"), std::string::npos);
  }
}

TEST(ConnectionOptions, MakeTheirOwnWorkerThreads) {
  auto transport = jsonrpc::testing::make_memory_transport();
  auto connection =
      Connection::create(jsonrpc::ConnectionOptions(std::move(transport.source), std::move(transport.sink)));
  auto listening = connection->listen();
  transport.peer->send(boost::json::parse(R"({"jsonrpc":"2.0","id":1,"method":"$/x"})"));
  EXPECT_EQ(texts(transport.peer->wait_written(1)),
            std::vector<std::string>{R"({"jsonrpc":"2.0","id":1,"result":null})"});
  connection->dispose();
  listening.get();
}

}  // namespace
}  // namespace norvex
