#include "fs/async_stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "core/process.hpp"
#include "fs/handle.hpp"

namespace norvex::fs {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

constexpr int poll_interval_ms = 10;

// A read that the polling thread performs; it completes the waiting operation exactly once.
class PollRequest {
 public:
  PollRequest(int descriptor, std::span<char> into) : descriptor(descriptor), into(into) {}
  virtual ~PollRequest() = default;
  virtual void complete(std::error_code error, std::size_t bytes) = 0;

  int descriptor;
  std::span<char> into;
};

template <class Handler>
class PollRequestFor final : public PollRequest {
 public:
  PollRequestFor(int descriptor, std::span<char> into, Handler handler, const asio::any_io_executor& fallback)
      : PollRequest(descriptor, into),
        work_(asio::get_associated_executor(handler, fallback)),
        handler_(std::move(handler)) {}

  // Resumes the waiting operation on its own executor, never on the polling thread.
  void complete(std::error_code error, std::size_t bytes) override {
    auto executor = work_.get_executor();
    asio::post(executor, [handler = std::move(handler_), error, bytes]() mutable { handler(error, bytes); });
    work_.reset();
  }

 private:
  asio::executor_work_guard<asio::associated_executor_t<Handler, asio::any_io_executor>> work_;
  Handler handler_;
};

// The one thread that reads descriptors the reactor cannot watch. It serves requests in
// first-in, first-out order and polls pipes and terminals in short waits, so that it notices
// the end of the process.
class PollingThread {
 public:
  static PollingThread& instance() {
    static PollingThread thread;
    return thread;
  }

  void submit(std::unique_ptr<PollRequest> request) {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(request));
    }
    pending_.notify_one();
  }

  ~PollingThread() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    pending_.notify_one();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
      thread_.join();
    }
    // Requests still queued at exit belong to executors that may be gone: they are left alone.
    for (auto& request : requests_) {
      static_cast<void>(request.release());
    }
  }

 private:
  PollingThread() : thread_([this] { run(); }) {}

  void run() {
    norvex::set_thread_name("norvex-stdin");
    for (;;) {
      std::unique_ptr<PollRequest> request;
      {
        std::unique_lock lock(mutex_);
        pending_.wait(lock, [&] { return stop_ || !requests_.empty(); });
        if (stop_) {
          return;
        }
        request = std::move(requests_.front());
        requests_.pop_front();
      }
      if (!serve(*request)) {
        static_cast<void>(request.release());  // the process is ending; see the destructor
        return;
      }
    }
  }

  bool stopping() {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  // Blocks until the descriptor has input (or hangs up); false when the process is ending.
  bool wait_readable(int descriptor) {
    for (;;) {
      pollfd entry{descriptor, POLLIN, 0};
      int ready = ::poll(&entry, 1, poll_interval_ms);
      if (ready > 0) {
        return true;
      }
      if (ready < 0 && errno != EINTR) {
        return true;  // let the read report the error
      }
      if (stopping()) {
        return false;
      }
    }
  }

  // Performs one read and completes the request; false when the process ended first.
  bool serve(PollRequest& request) {
    struct stat status {};
    bool regular = ::fstat(request.descriptor, &status) == 0 && S_ISREG(status.st_mode);
    for (;;) {
      if (!regular && !wait_readable(request.descriptor)) {
        return false;
      }
      ssize_t got = ::read(request.descriptor, request.into.data(), request.into.size());
      if (got >= 0) {
        request.complete({}, static_cast<std::size_t>(got));
        return true;
      }
      if (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) && !regular)) {
        continue;
      }
      request.complete(last_error(), 0);
      return true;
    }
  }

  std::mutex mutex_;
  std::condition_variable pending_;
  std::deque<std::unique_ptr<PollRequest>> requests_;
  bool stop_ = false;
  std::thread thread_;
};

template <class Token>
auto async_poll_read(int descriptor, std::span<char> into, const asio::any_io_executor& executor,
                     Token&& token) {
  return asio::async_initiate<Token, void(std::error_code, std::size_t)>(
      [descriptor, into, executor](auto handler) {
        using Handler = decltype(handler);
        PollingThread::instance().submit(
            std::make_unique<PollRequestFor<Handler>>(descriptor, into, std::move(handler), executor));
      },
      token);
}

// Errors reach callers in the standard system category, so that they compare with std::errc.
[[noreturn]] void throw_error(std::error_code error, const char* what) {
  if (error.category() == asio::error::get_system_category()) {
    error = std::error_code(error.value(), std::system_category());
  }
  throw std::system_error(error, what);
}

bool is_end_of_input(const std::error_code& error) { return error == asio::error::eof; }

}  // namespace

FixedBuffer::FixedBuffer(std::size_t bytes) {
  data = static_cast<char*>(std::malloc(bytes == 0 ? 1 : bytes));
  if (data == nullptr) {
    throw std::bad_alloc();
  }
  size = bytes;
}

FixedBuffer::~FixedBuffer() { std::free(data); }

AsioRw::AsioRw(const asio::any_io_executor& executor) : stream_(executor) {}

AsioRw::AsioRw(const asio::any_io_executor& executor, int descriptor) : stream_(executor) {
  try {
    stream_.assign(descriptor);
  } catch (...) {
    ::close(descriptor);
    throw;
  }
}

asio::awaitable<ReadResult> AsioRw::read(std::unique_ptr<IOBuffer> buffer) {
  if (!stream_.is_open() || buffer->size == 0) {
    co_return ReadResult{std::move(buffer), 0};
  }
  std::error_code error;
  std::size_t got = co_await stream_.async_read_some(asio::buffer(buffer->data, buffer->size),
                                                     asio::redirect_error(asio::use_awaitable, error));
  if (error && !is_end_of_input(error)) {
    throw_error(error, "read");
  }
  co_return ReadResult{std::move(buffer), got};
}

asio::awaitable<void> AsioRw::write(std::span<const char> bytes) {
  if (bytes.empty()) {
    co_return;
  }
  if (!stream_.is_open()) {
    throw_error(asio::error::bad_descriptor, "write");
  }
  std::error_code error;
  co_await asio::async_write(stream_, asio::buffer(bytes.data(), bytes.size()),
                             asio::redirect_error(asio::use_awaitable, error));
  if (error) {
    throw_error(error, "write");
  }
}

AsioMixin::~AsioMixin() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

StdinAsyncReader::StdinAsyncReader(const asio::any_io_executor& executor) : AsioMixin(executor) {
  int copy = ::fcntl(stdin_fd_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    return;
  }
  try {
    stream_.assign(copy);
    registered_ = true;
  } catch (const std::system_error&) {
    // Descriptors the reactor refuses are read by the polling thread instead.
    ::close(copy);
  }
}

asio::awaitable<ReadResult> StdinAsyncReader::read(std::unique_ptr<IOBuffer> buffer) {
  if (registered_) {
    co_return co_await AsioRw::read(std::move(buffer));
  }
  if (buffer->size == 0) {
    co_return ReadResult{std::move(buffer), 0};
  }
  std::error_code error;
  std::size_t got = co_await async_poll_read(stdin_fd_, buffer->span(), stream_.get_executor(),
                                             asio::redirect_error(asio::use_awaitable, error));
  if (error) {
    throw_error(error, "read");
  }
  co_return ReadResult{std::move(buffer), got};
}

StdoutAsyncWriter::StdoutAsyncWriter(const asio::any_io_executor& executor) : AsioMixin(executor) {}

asio::awaitable<void> StdoutAsyncWriter::write(std::span<const char> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t result = ::write(stdout_fd_, bytes.data() + written, bytes.size() - written);
    if (result >= 0) {
      written += static_cast<std::size_t>(result);
      continue;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Standard output may share a non-blocking file description with standard input.
      pollfd entry{stdout_fd_, POLLOUT, 0};
      ::poll(&entry, 1, -1);
      continue;
    }
    throw_error(last_error(), "write");
  }
  co_return;
}

std::filesystem::path named_pipe_directory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    return runtime;
  }
  return std::filesystem::temp_directory_path();
}

namespace {

int open_pipe_end(const std::filesystem::path& path, AsioPipe::End end) {
  if (end == AsioPipe::End::reader) {
    if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) {
      throw_error(last_error(), "mkfifo");
    }
  }
  int flags = (end == AsioPipe::End::reader ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_CLOEXEC;
  int descriptor = ::open(path.c_str(), flags);
  if (descriptor < 0) {
    throw_error(last_error(), "open pipe");
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISFIFO(status.st_mode)) {
    ::close(descriptor);
    throw_error(std::make_error_code(std::errc::invalid_argument), "open pipe");
  }
  return descriptor;
}

}  // namespace

AsioPipe::AsioPipe(const asio::any_io_executor& executor, PathView name, End end)
    : AsioMixin(executor, open_pipe_end(named_pipe_directory() / native_path_text(name), end)),
      path_(named_pipe_directory() / native_path_text(name)) {}

std::unique_ptr<IOBuffer> make_fixed_buffer(std::size_t bytes) {
  return std::make_unique<FixedBuffer>(bytes);
}

std::unique_ptr<AsyncReader> make_stdin_reader(const asio::any_io_executor& executor) {
  return std::make_unique<StdinAsyncReader>(executor);
}

std::unique_ptr<AsyncWriter> make_stdout_writer(const asio::any_io_executor& executor) {
  return std::make_unique<StdoutAsyncWriter>(executor);
}

std::pair<std::unique_ptr<AsyncReader>, std::unique_ptr<AsyncWriter>> make_stdio(
    const asio::any_io_executor& executor) {
  auto writer = make_stdout_writer(executor);
  auto reader = make_stdin_reader(executor);
  return {std::move(reader), std::move(writer)};
}

std::unique_ptr<AsyncReader> make_pipe_reader(const asio::any_io_executor& executor, PathView name) {
  return std::make_unique<AsioPipe>(executor, name, AsioPipe::End::reader);
}

std::unique_ptr<AsyncWriter> make_pipe_writer(const asio::any_io_executor& executor, PathView name) {
  return std::make_unique<AsioPipe>(executor, name, AsioPipe::End::writer);
}

std::pair<std::unique_ptr<AsyncReader>, std::unique_ptr<AsyncWriter>> make_pipes(
    const asio::any_io_executor& executor, PathView name) {
  auto reader = make_pipe_reader(executor, name);
  auto writer = make_pipe_writer(executor, name);
  return {std::move(reader), std::move(writer)};
}

}  // namespace norvex::fs
