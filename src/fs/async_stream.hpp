#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>

#include "fs/path_view.hpp"

namespace norvex::fs {

// Bytes that travel into a read and come back with its result, so that one buffer serves a
// whole connection.
class IOBuffer {
 public:
  virtual ~IOBuffer() = default;
  std::span<char> span() const { return {data, size}; }

  char* data = nullptr;
  std::size_t size = 0;
};

// A buffer that owns its storage.
class FixedBuffer : public IOBuffer {
 public:
  explicit FixedBuffer(std::size_t bytes);
  ~FixedBuffer() override;
  FixedBuffer(const FixedBuffer&) = delete;
  FixedBuffer& operator=(const FixedBuffer&) = delete;
};

struct ReadResult {
  // The very buffer that went into the read.
  std::unique_ptr<IOBuffer> buffer;
  // Bytes read; 0 at end of input.
  std::uint64_t size = 0;
};

// Reads transfer between 1 byte and the buffer's size, or 0 at end of input; read errors are
// thrown as std::system_error. One outstanding read per stream at a time.
class AsyncReader {
 public:
  virtual ~AsyncReader() = default;
  virtual asio::awaitable<ReadResult> read(std::unique_ptr<IOBuffer> buffer) = 0;
};

// A write completes once every byte has been handed to the system; write errors are thrown as
// std::system_error. The bytes must stay valid until then. One outstanding write at a time.
class AsyncWriter {
 public:
  virtual ~AsyncWriter() = default;
  virtual asio::awaitable<void> write(std::span<const char> bytes) = 0;
};

class AsyncRW : public AsyncReader, public AsyncWriter {};

// Reads and writes through an asio stream descriptor registered with the executor's reactor;
// an empty descriptor reads 0 bytes at once.
class AsioRw : public AsyncRW {
 public:
  explicit AsioRw(const asio::any_io_executor& executor);
  AsioRw(const asio::any_io_executor& executor, int descriptor);

  asio::awaitable<ReadResult> read(std::unique_ptr<IOBuffer> buffer) override;
  asio::awaitable<void> write(std::span<const char> bytes) override;

 protected:
  asio::posix::stream_descriptor stream_;
};

// Adds a descriptor owned besides the stream, closed before it on destruction.
class AsioMixin : public AsioRw {
 public:
  using AsioRw::AsioRw;
  ~AsioMixin() override;

 protected:
  int fd_ = -1;
};

// Reads standard input through the reactor when it can be registered there, and otherwise
// (for example when descriptor 0 was closed while the reader was made) through one
// process-wide thread that performs blocking reads and polls pipes and terminals in 10 ms
// waits. The reader works on its own duplicate of descriptor 0, so destroying it leaves the
// process's standard input open.
class StdinAsyncReader : public AsioMixin {
 public:
  explicit StdinAsyncReader(const asio::any_io_executor& executor);

  asio::awaitable<ReadResult> read(std::unique_ptr<IOBuffer> buffer) override;
  bool is_registered() const { return registered_; }

 private:
  int stdin_fd_ = 0;
  bool registered_ = false;
};

// Writes synchronously to descriptor 1; its stream descriptor stays empty.
class StdoutAsyncWriter : public AsioMixin {
 public:
  explicit StdoutAsyncWriter(const asio::any_io_executor& executor);

  asio::awaitable<void> write(std::span<const char> bytes) override;

 private:
  int stdout_fd_ = 1;
};

// One end of a named pipe (a FIFO in named_pipe_directory()).
class AsioPipe : public AsioMixin {
 public:
  enum class End : bool { reader, writer };
  AsioPipe(const asio::any_io_executor& executor, PathView name, End end);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Where named pipes live: $XDG_RUNTIME_DIR when set, else the temporary directory.
std::filesystem::path named_pipe_directory();

std::unique_ptr<IOBuffer> make_fixed_buffer(std::size_t bytes);
std::unique_ptr<AsyncReader> make_stdin_reader(const asio::any_io_executor& executor);
std::unique_ptr<AsyncWriter> make_stdout_writer(const asio::any_io_executor& executor);
std::pair<std::unique_ptr<AsyncReader>, std::unique_ptr<AsyncWriter>> make_stdio(
    const asio::any_io_executor& executor);
// Creates the pipe when missing and opens it for reading. Throws std::system_error.
std::unique_ptr<AsyncReader> make_pipe_reader(const asio::any_io_executor& executor, PathView name);
// Opens an existing pipe, which must have a reader, for writing. Throws std::system_error.
std::unique_ptr<AsyncWriter> make_pipe_writer(const asio::any_io_executor& executor, PathView name);
std::pair<std::unique_ptr<AsyncReader>, std::unique_ptr<AsyncWriter>> make_pipes(
    const asio::any_io_executor& executor, PathView name);

}  // namespace norvex::fs
