// Host lookup on a thread of its own. The system's lookup cannot be interrupted, and asio's resolver joins
// its thread when its I/O context goes, so an overdue lookup would hold the caller however short the
// deadline. Here a lookup that is given up on is left to finish alone and its result dropped.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace norvex::http::detail {

struct LookupResult {
  std::error_code error;
  std::vector<asio::ip::tcp::endpoint> endpoints;
};

// The system's address lookup (getaddrinfo) of a host name or address text for TCP on `port`, blocking.
// Errors read like asio's resolver's ("Host not found (authoritative)", ...).
LookupResult lookup_host(const std::string& host, std::uint16_t port);

// What the lookup thread hands its result to. The I/O side closes it when it stops waiting or is destroyed
// with its context, after which the thread touches nothing of that context.
class LookupChannel {
 public:
  void open(std::function<void(LookupResult)> deliver);
  void close();
  void deliver(LookupResult result);

 private:
  std::mutex mutex_;
  std::function<void(LookupResult)> deliver_;
};

template <class Handler>
class PendingLookup : public std::enable_shared_from_this<PendingLookup<Handler>> {
 public:
  PendingLookup(const asio::any_io_executor& executor, Handler handler)
      : parking_(executor), handler_(std::move(handler)) {}
  ~PendingLookup() { channel_->close(); }

  void start(std::function<LookupResult()> lookup) {
    // The parked wait keeps the context running while the thread works, and it is destroyed with the
    // context, which then closes the channel.
    parking_.expires_at(std::chrono::steady_clock::time_point::max());
    parking_.async_wait([self = this->shared_from_this()](const std::error_code&) { self->complete(); });
    auto slot = asio::get_associated_cancellation_slot(*handler_);
    if (slot.is_connected()) {
      slot.assign([weak = this->weak_from_this()](asio::cancellation_type) {
        if (auto self = weak.lock()) self->settle({asio::error::operation_aborted, {}});
      });
    }
    channel_->open([executor = parking_.get_executor(), weak = this->weak_from_this()](LookupResult result) {
      asio::post(executor, [weak, result = std::move(result)]() mutable {
        if (auto self = weak.lock()) self->settle(std::move(result));
      });
    });
    std::thread([channel = channel_, lookup = std::move(lookup)] { channel->deliver(lookup()); }).detach();
  }

 private:
  void settle(LookupResult result) {
    if (result_) return;
    result_ = std::move(result);
    parking_.cancel();
  }

  void complete() {
    channel_->close();
    if (!handler_ || !result_) return;
    asio::get_associated_cancellation_slot(*handler_).clear();
    Handler handler = std::move(*handler_);
    handler_.reset();
    handler(result_->error, std::move(result_->endpoints));
  }

  asio::steady_timer parking_;
  std::optional<Handler> handler_;
  std::optional<LookupResult> result_;
  std::shared_ptr<LookupChannel> channel_ = std::make_shared<LookupChannel>();
};

// Runs `lookup` on a new detached thread and completes `handler(error, endpoints)` on the executor. A
// cancellation on the handler's slot completes it at once with operation_aborted.
template <class Handler>
void async_lookup(const asio::any_io_executor& executor, std::function<LookupResult()> lookup,
                  Handler handler) {
  std::make_shared<PendingLookup<Handler>>(executor, std::move(handler))->start(std::move(lookup));
}

}  // namespace norvex::http::detail
