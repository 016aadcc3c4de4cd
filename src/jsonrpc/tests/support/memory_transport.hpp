#pragma once
// An in-memory transport for tests of a JSON-RPC connection: a queue of JSON values each way. The test
// holds the `MemoryPeer` end; the connection owns the `jsonrpc::Source` and `jsonrpc::Sink` made with it.
// The peer sends messages (or decoder errors) to the connection, waits for what the connection wrote,
// closes either direction and can make the next writes fail.

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "jsonrpc/connection.hpp"

namespace norvex::jsonrpc::testing {

class MemoryPeer {
 public:
  // Delivers a message, or a decoding error, to the connection's source.
  void send(boost::json::value message);
  void send_error(boost::system::error_code error);
  // Ends the input: a read waiting or later fails with "Cannot read from closed reader".
  void close_input();

  // Waits until the connection has written at least `count` messages in all; a copy of all written so
  // far (fewer when the time runs out).
  std::vector<boost::json::value> wait_written(std::size_t count,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<boost::json::value> written() const;
  // Waits, copying nothing, until at least `count` messages are written; whether they are.
  bool wait_until_written(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Drops the messages written so far; the count starts again from 0.
  void clear_written();
  std::size_t written_count() const;

  // The next `count` writes fail with `message` (a std::runtime_error) without writing anything.
  void fail_writes(std::size_t count, std::string message);

  bool input_closed() const;
  bool output_closed() const;

 private:
  friend class MemorySource;
  friend class MemorySink;

  mutable std::mutex mutex_;
  mutable std::condition_variable written_changed_;
  std::deque<boost::system::result<boost::json::value>> inbox_;
  std::optional<result_promise<boost::system::result<boost::json::value>>> reader_;
  bool reading_ = false;
  bool input_closed_ = false;
  bool output_closed_ = false;
  std::vector<boost::json::value> outbox_;
  std::size_t failing_writes_ = 0;
  std::string failure_message_;
};

struct MemoryTransport {
  std::shared_ptr<MemoryPeer> peer;
  std::unique_ptr<Source> source;
  std::unique_ptr<Sink> sink;
};

MemoryTransport make_memory_transport();

// The compact JSON text of each message, for comparing a peer's traffic with expected texts.
inline std::vector<std::string> texts(const std::vector<boost::json::value>& messages) {
  std::vector<std::string> out;
  out.reserve(messages.size());
  for (const auto& message : messages) out.push_back(boost::json::serialize(message));
  return out;
}

}  // namespace norvex::jsonrpc::testing
