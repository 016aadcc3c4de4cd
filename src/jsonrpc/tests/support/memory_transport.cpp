// The in-memory transport of the connection tests.
#include "jsonrpc/tests/support/memory_transport.hpp"

#include <stdexcept>

namespace norvex::jsonrpc::testing {

using message_result = boost::system::result<boost::json::value>;

class MemorySource final : public Source {
 public:
  explicit MemorySource(std::shared_ptr<MemoryPeer> peer) : peer_(std::move(peer)) {}
  ~MemorySource() override { close(); }

  result<message_result> read() override {
    std::unique_lock lock(peer_->mutex_);
    if (peer_->input_closed_) {
      return make_exceptional_result<message_result>(
          std::make_exception_ptr(std::runtime_error("Cannot read from closed reader")));
    }
    if (peer_->reading_) {
      return make_exceptional_result<message_result>(
          std::make_exception_ptr(std::runtime_error("Cannot read concurrently")));
    }
    if (!peer_->inbox_.empty()) {
      auto message = std::move(peer_->inbox_.front());
      peer_->inbox_.pop_front();
      return make_ready_result<message_result>(std::move(message));
    }
    peer_->reading_ = true;
    auto& promise = peer_->reader_.emplace();
    return promise.get_result();
  }

  void close() override { peer_->close_input(); }

 private:
  std::shared_ptr<MemoryPeer> peer_;
};

class MemorySink final : public Sink {
 public:
  explicit MemorySink(std::shared_ptr<MemoryPeer> peer) : peer_(std::move(peer)) {}
  ~MemorySink() override { close(); }

  result<void> write(boost::json::value message) override {
    {
      std::lock_guard lock(peer_->mutex_);
      if (peer_->output_closed_) {
        return make_exceptional_result<void>(
            std::make_exception_ptr(std::runtime_error("Cannot write to closed writer")));
      }
      if (peer_->failing_writes_ > 0) {
        --peer_->failing_writes_;
        return make_exceptional_result<void>(
            std::make_exception_ptr(std::runtime_error(peer_->failure_message_)));
      }
      peer_->outbox_.push_back(std::move(message));
    }
    peer_->written_changed_.notify_all();
    return make_ready_result<void>();
  }

  void close() override {
    {
      std::lock_guard lock(peer_->mutex_);
      peer_->output_closed_ = true;
    }
    peer_->written_changed_.notify_all();
  }

 private:
  std::shared_ptr<MemoryPeer> peer_;
};

void MemoryPeer::send(boost::json::value message) {
  std::unique_lock lock(mutex_);
  if (reader_) {
    auto reader = std::move(*reader_);
    reader_.reset();
    reading_ = false;
    lock.unlock();
    reader.set_result(message_result(std::move(message)));
    return;
  }
  inbox_.emplace_back(std::move(message));
}

void MemoryPeer::send_error(boost::system::error_code error) {
  std::unique_lock lock(mutex_);
  if (reader_) {
    auto reader = std::move(*reader_);
    reader_.reset();
    reading_ = false;
    lock.unlock();
    reader.set_result(message_result(error));
    return;
  }
  inbox_.emplace_back(error);
}

void MemoryPeer::close_input() {
  std::unique_lock lock(mutex_);
  input_closed_ = true;
  if (!reader_) return;
  auto reader = std::move(*reader_);
  reader_.reset();
  reading_ = false;
  lock.unlock();
  reader.set_exception(std::make_exception_ptr(std::runtime_error("Cannot read from closed reader")));
}

std::vector<boost::json::value> MemoryPeer::wait_written(std::size_t count,
                                                         std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  written_changed_.wait_for(lock, timeout, [&] { return outbox_.size() >= count; });
  return outbox_;
}

bool MemoryPeer::wait_until_written(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return written_changed_.wait_for(lock, timeout, [&] { return outbox_.size() >= count; });
}

void MemoryPeer::clear_written() {
  std::lock_guard lock(mutex_);
  outbox_.clear();
}

std::vector<boost::json::value> MemoryPeer::written() const {
  std::lock_guard lock(mutex_);
  return outbox_;
}

std::size_t MemoryPeer::written_count() const {
  std::lock_guard lock(mutex_);
  return outbox_.size();
}

void MemoryPeer::fail_writes(std::size_t count, std::string message) {
  std::lock_guard lock(mutex_);
  failing_writes_ = count;
  failure_message_ = std::move(message);
}

bool MemoryPeer::input_closed() const {
  std::lock_guard lock(mutex_);
  return input_closed_;
}

bool MemoryPeer::output_closed() const {
  std::lock_guard lock(mutex_);
  return output_closed_;
}

MemoryTransport make_memory_transport() {
  auto peer = std::make_shared<MemoryPeer>();
  auto source = std::make_unique<MemorySource>(peer);
  auto sink = std::make_unique<MemorySink>(peer);
  return {std::move(peer), std::move(source), std::move(sink)};
}

}  // namespace norvex::jsonrpc::testing
