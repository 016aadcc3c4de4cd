// Round trips of a trivial request over the in-memory transport: the peer sends a request and waits
// for its reply before it sends the next, with 1 and 8 handler threads and one connection thread. The
// raw method hands the params back as JSON; the typed one decodes a params record and writes a typed
// result through the dispatcher's typed layer.
#include <benchmark/benchmark.h>

#include <boost/json/value.hpp>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/thread_pool_executor.hpp"
#include "jsonrpc/connection.hpp"
#include "jsonrpc/tests/support/memory_transport.hpp"
#include "jsonrpc/tests/support/test_methods.hpp"
#include "protocol/records.hpp"

namespace {

enum class Kind { raw, typed };

void register_ping(norvex::Connection& connection, Kind kind) {
  if (kind == Kind::raw) {
    connection.dispatcher().register_method(
        "ping",
        norvex::jsonrpc::testing::make_method(
            [](boost::json::value params,
               std::stop_token) -> norvex::result<norvex::Dispatcher::outcome_type> { co_return params; }));
    return;
  }
  connection.dispatcher().register_method(
      "ping", norvex::Dispatcher::normalize_any_handler<norvex::protocol::ProgressToken,
                                                        norvex::protocol::CancelParams>(
                  [](norvex::protocol::CancelParams params) { return std::move(params.id); }));
}

void RoundTrip(benchmark::State& state, Kind kind) {
  auto handlers = std::make_shared<norvex::coro::ThreadPoolExecutor>(static_cast<std::size_t>(state.range(0)),
                                                                     "bench-handlers");
  auto loop = std::make_shared<norvex::coro::WorkerThreadExecutor>("bench-loop");
  auto transport = norvex::jsonrpc::testing::make_memory_transport();
  auto peer = transport.peer;
  {
    auto connection = norvex::Connection::create(norvex::jsonrpc::ConnectionOptions(
        std::move(transport.source), std::move(transport.sink), handlers, loop));
    register_ping(*connection, kind);
    auto listening = connection->listen();
    std::int64_t id = 0;
    for (auto _ : state) {
      ++id;
      peer->send(boost::json::object{
          {"jsonrpc", "2.0"}, {"id", id}, {"method", "ping"}, {"params", boost::json::object{{"id", id}}}});
      if (!peer->wait_until_written(1)) throw std::runtime_error("no reply");
      peer->clear_written();
    }
    state.SetItemsProcessed(state.iterations());
    connection->dispose();
    listening.wait();
  }
  handlers->shutdown();
  loop->shutdown();
}
BENCHMARK_CAPTURE(RoundTrip, raw, Kind::raw)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK_CAPTURE(RoundTrip, typed, Kind::typed)->Arg(1)->Arg(8)->UseRealTime();

}  // namespace
