#include "fs/async_stream.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <csignal>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "temp_dir.hpp"

namespace norvex::fs {
namespace {

using testing::TempDir;

// Runs one operation to its end on this thread and returns its value or rethrows its error.
template <class T>
T run(asio::io_context& context, asio::awaitable<T> operation) {
  std::exception_ptr error;
  std::optional<T> value;
  asio::co_spawn(context, std::move(operation), [&](std::exception_ptr e, T v) {
    error = e;
    value.emplace(std::move(v));
  });
  context.restart();
  context.run();
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

inline void run(asio::io_context& context, asio::awaitable<void> operation) {
  std::exception_ptr error;
  asio::co_spawn(context, std::move(operation), [&](std::exception_ptr e) { error = e; });
  context.restart();
  context.run();
  if (error) std::rethrow_exception(error);
}

// Puts another descriptor in place of a standard one for the scope of a test.
class ScopedStandardDescriptor {
 public:
  ScopedStandardDescriptor(int standard, int replacement) : standard_(standard), saved_(::dup(standard)) {
    ::fflush(nullptr);
    ::dup2(replacement, standard);
  }
  ~ScopedStandardDescriptor() {
    ::dup2(saved_, standard_);
    ::close(saved_);
  }

 private:
  int standard_;
  int saved_;
};

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (fds[0] >= 0) ::close(std::exchange(fds[0], -1));
  }
  void close_write() {
    if (fds[1] >= 0) ::close(std::exchange(fds[1], -1));
  }
  int fds[2] = {-1, -1};
};

// Reads until end of input, checking that every result hands back the very same buffer.
asio::awaitable<std::string> read_all(AsyncReader& reader) {
  auto buffer = make_fixed_buffer(3);
  IOBuffer* original = buffer.get();
  std::string text;
  for (;;) {
    ReadResult result = co_await reader.read(std::move(buffer));
    EXPECT_EQ(result.buffer.get(), original);
    if (result.size == 0) {
      co_return text;
    }
    EXPECT_LE(result.size, 3u);
    text.append(result.buffer->data, result.size);
    buffer = std::move(result.buffer);
  }
}

TEST(FixedBuffer, OwnsItsBytes) {
  auto buffer = make_fixed_buffer(4096);
  EXPECT_EQ(buffer->size, 4096u);
  EXPECT_EQ(buffer->span().size(), 4096u);
  EXPECT_EQ(buffer->span().data(), buffer->data);
}

TEST(StdoutAsyncWriter, ReadsNothingAndWritesToDescriptorOne) {
  asio::io_context context;
  StdoutAsyncWriter writer(context.get_executor());
  auto result = run(context, writer.read(make_fixed_buffer(8)));
  EXPECT_EQ(result.size, 0u);
  run(context, writer.write({}));

  Pipe pipe;
  {
    ScopedStandardDescriptor redirect(1, pipe.fds[1]);
    run(context, writer.write(std::string_view("hello")));
  }
  char text[8] = {};
  EXPECT_EQ(::read(pipe.fds[0], text, sizeof text), 5);
  EXPECT_STREQ(text, "hello");
}

TEST(StdoutAsyncWriter, FailedWriteIsAnError) {
  asio::io_context context;
  StdoutAsyncWriter writer(context.get_executor());
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  bool threw = false;
  {
    ScopedStandardDescriptor redirect(1, full);
    try {
      run(context, writer.write(std::string_view("lost")));
    } catch (const std::system_error& error) {
      threw = error.code() == std::errc::no_space_on_device;
    }
  }
  ::close(full);
  EXPECT_TRUE(threw);
}

TEST(StdinAsyncReader, PipeIsRegisteredWithTheReactor) {
  Pipe pipe;
  asio::io_context context;
  std::unique_ptr<StdinAsyncReader> reader;
  {
    ScopedStandardDescriptor redirect(0, pipe.fds[0]);
    reader = std::make_unique<StdinAsyncReader>(context.get_executor());
  }
  EXPECT_TRUE(reader->is_registered());
  ASSERT_EQ(::write(pipe.fds[1], "abcdefgh", 8), 8);
  pipe.close_write();
  EXPECT_EQ(run(context, read_all(*reader)), "abcdefgh");
}

TEST(StdinAsyncReader, RegularFileIsRead) {
  TempDir dir;
  auto file = dir.write("input.txt", "Content-Length: 2\r\n\r\n{}");
  int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  asio::io_context context;
  {
    ScopedStandardDescriptor redirect(0, descriptor);
    StdinAsyncReader reader(context.get_executor());
    EXPECT_EQ(run(context, read_all(reader)), "Content-Length: 2\r\n\r\n{}");
  }
  ::close(descriptor);
}

// A reader made while descriptor 0 is closed cannot register it and falls back to the
// polling thread, which reads whatever descriptor 0 is when the read runs.
TEST(StdinAsyncReader, UnregisteredReaderUsesThePollingThread) {
  TempDir dir;
  auto file = dir.write("input.txt", "from a file");
  int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  Pipe pipe;
  asio::io_context context;
  // The reactor's own descriptors exist before descriptor 0 is closed, so none takes its place.
  asio::posix::stream_descriptor warm_up(context);
  ScopedStandardDescriptor redirect(0, descriptor);
  ::close(0);
  StdinAsyncReader reader(context.get_executor());
  EXPECT_FALSE(reader.is_registered());

  // With nothing on descriptor 0 the read fails, and says so.
  EXPECT_THROW(run(context, reader.read(make_fixed_buffer(4))), std::system_error);

  ::dup2(descriptor, 0);
  EXPECT_EQ(run(context, read_all(reader)), "from a file");

  // A pipe is polled until data arrives.
  ::dup2(pipe.fds[0], 0);
  std::thread late_writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(::write(pipe.fds[1], "late", 4), 4);
    pipe.close_write();
  });
  std::string text = run(context, read_all(reader));
  late_writer.join();
  EXPECT_EQ(text, "late");
  ::close(descriptor);
}

TEST(StdinAsyncReader, DestroyingTheReaderKeepsStandardInputOpen) {
  Pipe pipe;
  asio::io_context context;
  ScopedStandardDescriptor redirect(0, pipe.fds[0]);
  { StdinAsyncReader reader(context.get_executor()); }
  EXPECT_NE(::fcntl(0, F_GETFD), -1);
}

TEST(StdinAsyncReader, EmptyExecutorIsRejected) {
  EXPECT_THROW(StdinAsyncReader(asio::any_io_executor()), asio::execution::bad_executor);
}

TEST(NamedPipes, CarryBytesFromWriterToReader) {
  TempDir dir;
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  asio::io_context context;
  auto [reader, writer] = make_pipes(context.get_executor(), "norvex-test-pipe");
  EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "norvex-test-pipe"));
  std::string message(100000, 'm');  // more than a pipe holds at once
  auto exchange = [&]() -> asio::awaitable<std::string> {
    auto write = [&]() -> asio::awaitable<void> {
      co_await writer->write(message);
      writer.reset();  // closing the only writer ends the reader's input
    };
    asio::co_spawn(context, write(), asio::detached);
    auto buffer = make_fixed_buffer(4096);
    std::string text;
    for (;;) {
      auto result = co_await reader->read(std::move(buffer));
      if (result.size == 0) co_return text;
      text.append(result.buffer->data, result.size);
      buffer = std::move(result.buffer);
    }
  };
  EXPECT_EQ(run(context, exchange()), message);
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(NamedPipes, WriterNeedsAnExistingPipeWithAReader) {
  TempDir dir;
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  asio::io_context context;
  EXPECT_THROW(make_pipe_writer(context.get_executor(), "missing"), std::system_error);
  ::mkfifo((dir.path() / "lonely").c_str(), 0600);
  EXPECT_THROW(make_pipe_writer(context.get_executor(), "lonely"), std::system_error);  // no reader
  dir.write("plain", "x");
  EXPECT_THROW(make_pipe_reader(context.get_executor(), "plain"), std::system_error);
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(AsioRw, WriteToAClosedPipeIsAnError) {
  std::signal(SIGPIPE, SIG_IGN);
  Pipe pipe;
  asio::io_context context;
  AsioRw stream(context.get_executor(), ::dup(pipe.fds[1]));
  pipe.close_read();
  pipe.close_write();
  try {
    run(context, stream.write(std::string_view("x")));
    ADD_FAILURE() << "the write succeeded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::broken_pipe);
  }
}

}  // namespace
}  // namespace norvex::fs
