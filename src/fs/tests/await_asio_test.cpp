#include "core/await_asio.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <csignal>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/result.hpp"
#include "fs/async_stream.hpp"
#include "temp_dir.hpp"

namespace norvex::fs {
namespace {

// An io context run by a thread of its own; the pipes are registered there and their operations
// complete there.
class IoThread {
 public:
  IoThread() : guard_(asio::make_work_guard(context)), thread_([this] { context.run(); }) {}
  ~IoThread() { stop(); }
  void stop() {
    context.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::thread::id id() const { return thread_.get_id(); }

  asio::io_context context;

 private:
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::thread thread_;
};

// Runs `step` on the io thread, where the streams live.
template <class F>
void on_io(IoThread& io, F step) {
  coro::await_asio(io.context.get_executor(),
                   [&]() -> asio::awaitable<void> {
                     step();
                     co_return;
                   }())
      .get();
}

TEST(AwaitAsio, PipeBytesEndOfInputAndFailuresArriveThroughResults) {
  std::signal(SIGPIPE, SIG_IGN);
  testing::TempDir dir;
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  IoThread io;
  auto executor = io.context.get_executor();
  auto [reader, writer] = make_pipes(executor, "norvex-await-pipe");

  // A coroutine of the layer awaits the read and goes on where the read completed: the io thread.
  auto consume = [](result<ReadResult> read) -> result<std::pair<std::string, std::thread::id>> {
    auto got = co_await read;
    co_return std::pair{std::string(got.buffer->data, got.size), std::this_thread::get_id()};
  };
  auto first = consume(coro::await_asio(executor, reader->read(make_fixed_buffer(64))));
  coro::await_asio(executor, writer->write(std::string_view("hello"))).get();
  auto [bytes, thread] = first.get();
  EXPECT_EQ(bytes, "hello");
  EXPECT_EQ(thread, io.id());

  on_io(io, [&] { writer.reset(); });
  EXPECT_EQ(coro::await_asio(executor, reader->read(make_fixed_buffer(64))).get().size, 0u);

  auto [lonely_reader, orphan] = make_pipes(executor, "norvex-await-closed");
  on_io(io, [&] { lonely_reader.reset(); });
  auto failed = coro::await_asio(executor, orphan->write(std::string_view("x")));
  try {
    failed.get();
    ADD_FAILURE() << "the write succeeded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::broken_pipe);
  }

  io.stop();
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(AwaitAsio, OperationThatNeverRunsBreaksItsResult) {
  result<int> never;
  {
    asio::io_context context;
    never = coro::await_asio(context.get_executor(), []() -> asio::awaitable<int> { co_return 1; }());
  }
  EXPECT_THROW(never.get(), errors::broken_task);
}

}  // namespace
}  // namespace norvex::fs
