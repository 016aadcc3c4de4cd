#include "http/detail/deadline.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "http/detail/lookup.hpp"

namespace norvex::http::detail {
namespace {

using namespace std::chrono_literals;
using Endpoints = std::vector<asio::ip::tcp::endpoint>;

// Starts a lookup that runs `lookup` under a deadline and records how it ended.
void start_lookup(asio::io_context& context, std::chrono::milliseconds timeout,
                  std::function<LookupResult()> lookup, std::optional<std::error_code>& error,
                  Endpoints& endpoints) {
  start_with_deadline<Endpoints>(
      context.get_executor(), timeout,
      [&context, lookup = std::move(lookup)](auto handler) mutable {
        async_lookup(context.get_executor(), std::move(lookup), std::move(handler));
      },
      [&error, &endpoints](std::error_code outcome, const Endpoints& found) {
        error = outcome;
        endpoints = found;
      });
}

TEST(DeadlineTest, AnOverdueLookupEndsAtTheDeadlineWithoutWaitingForIt) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  asio::io_context context;
  std::optional<std::error_code> error;
  Endpoints endpoints;
  auto started = std::chrono::steady_clock::now();
  start_lookup(
      context, 100ms,
      [released] {
        released.wait();
        return LookupResult{{}, {asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 1)}};
      },
      error, endpoints);
  context.run();
  auto elapsed = std::chrono::steady_clock::now() - started;
  release.set_value();
  EXPECT_EQ(error, std::error_code(asio::error::timed_out));
  EXPECT_TRUE(endpoints.empty());
  // The lookup is still blocked: the run ended at the deadline, not with the lookup.
  EXPECT_LT(elapsed, 5s);
}

TEST(DeadlineTest, AnOperationInTimeKeepsItsResultAndStopsTheTimer) {
  asio::io_context context;
  std::optional<std::error_code> error;
  Endpoints endpoints;
  auto started = std::chrono::steady_clock::now();
  start_lookup(
      context, std::chrono::hours(1),
      [] {
        return LookupResult{{}, {asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 1)}};
      },
      error, endpoints);
  context.run();
  EXPECT_EQ(error, std::error_code());
  ASSERT_EQ(endpoints.size(), 1u);
  EXPECT_EQ(endpoints[0].port(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(DeadlineTest, ALookupOutlivingItsContextTouchesNothingOfIt) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> returned;
  std::future<void> lookup_returned = returned.get_future();
  {
    asio::io_context context;
    std::optional<std::error_code> error;
    Endpoints endpoints;
    start_lookup(
        context, std::chrono::hours(1),
        [released, &returned] {
          released.wait();
          returned.set_value();
          return LookupResult{};
        },
        error, endpoints);
    context.run_for(10ms);
    EXPECT_FALSE(error.has_value());
  }
  release.set_value();
  lookup_returned.wait();
  // The thread hands its result over right after returning; give it the moment to find the channel closed.
  std::this_thread::sleep_for(50ms);
}

TEST(DeadlineTest, LooksUpAddressesWithoutTheNetwork) {
  LookupResult found = lookup_host("127.0.0.1", 8443);
  ASSERT_EQ(found.error, std::error_code());
  ASSERT_EQ(found.endpoints.size(), 1u);
  EXPECT_EQ(found.endpoints[0], asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 8443));
}

}  // namespace
}  // namespace norvex::http::detail
