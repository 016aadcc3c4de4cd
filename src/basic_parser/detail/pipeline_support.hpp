#pragma once
// What the pipeline's tasks share: the clocks of their times, the trace records that go only to a
// schedule's own logger, and the order of diagnostics.

#include <spdlog/logger.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <tuple>
#include <vector>

#include "basic_parser/diagnostic.hpp"

namespace norvex::detail {

// The calling thread's processor time (user plus kernel) in nanoseconds; 0 when it cannot be read.
inline std::int64_t thread_time_ns() noexcept {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  const std::int64_t ns = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
  return ns;
}

// Microseconds of processor time since `start`; 0 when `start` could not be read.
inline std::int64_t thread_micros_since(std::int64_t start) noexcept {
  if (start == 0) return 0;
  const std::int64_t now = thread_time_ns();
  return now == 0 ? 0 : (now - start) / 1000;
}

inline std::int64_t steady_ns() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The number of rules per chunk of one document's parallel rules, with `n` rules, `h` hardware threads
// and `m` documents to validate: about 4 chunks when there are documents enough to fill the threads,
// about 2h chunks otherwise; never fewer than one rule.
inline std::size_t validation_chunk_size(std::size_t n, std::size_t h, std::size_t m) noexcept {
  const std::size_t c = m >= h ? n / 4 : (h == 0 ? n : n / h) / 2;
  return c == 0 ? 1 : c;
}

// Diagnostics in ascending order of their segment's start byte.
inline void sort_by_segment_start(std::vector<Diagnostic>& diagnostics) {
  // Ties are broken by the segment's end, the code and the message: reports made by several workers come
  // in any order, and the same build must list them the same way every time.
  std::ranges::sort(diagnostics, {}, [](const Diagnostic& d) {
    return std::tuple(d.segment.offset, d.segment.end, d.code ? code_text(*d.code) : std::string_view(),
                      std::string_view(d.message));
  });
}

}  // namespace norvex::detail

// A trace record through a schedule's own logger, with the caller's source location; without a logger
// nothing is formatted.
#define NORVEX_PIPELINE_TRACE(data, ...)                                                              \
  do {                                                                                                \
    if (spdlog::logger* norvex_logger_ = (data).options.logger.get()) {                               \
      norvex_logger_->log(spdlog::source_loc{__FILE__, __LINE__, static_cast<const char*>(__func__)}, \
                          spdlog::level::trace, __VA_ARGS__);                                         \
    }                                                                                                 \
  } while (false)
