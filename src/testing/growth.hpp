#pragma once
// How a cost grows with the size of its input, for the benchmarks that show a step is linear: the
// fastest time of each size (the run least disturbed by other work on the machine), measured on the
// calling thread's CPU clock, and the growth per doubling of the size. A linear step grows by about 2
// per doubling, a quadratic one by about 4.

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace norvex::testing {

// CPU time of the calling thread: on a shared machine the wall clock also counts the time that other
// processes hold the core, which says nothing about the step.
inline double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The fastest time of each of a series of sizes, each twice the one before.
class DoublingTimes {
 public:
  explicit DoublingTimes(std::size_t sizes) : fastest_(sizes, std::numeric_limits<double>::infinity()) {}

  void record(std::size_t size_index, double seconds) {
    fastest_[size_index] = std::min(fastest_[size_index], seconds);
  }

  double fastest(std::size_t size_index) const { return fastest_[size_index]; }

  // The mean growth per doubling: the (sizes - 1)-th root of the largest size's time over the smallest's.
  double growth_per_doubling() const {
    if (fastest_.size() < 2) return 1;
    return std::pow(fastest_.back() / fastest_.front(), 1.0 / static_cast<double>(fastest_.size() - 1));
  }

  // The largest growth of one doubling.
  double largest_doubling_growth() const {
    double largest = 0;
    for (std::size_t i = 1; i < fastest_.size(); ++i)
      largest = std::max(largest, fastest_[i] / fastest_[i - 1]);
    return largest;
  }

 private:
  std::vector<double> fastest_;
};

// Writes into a benchmark's counters the fastest time of each size in milliseconds (named by the size in
// KiB, "ms_<n>k") and both growth figures.
template <class Counters, class Sizes>
void write_growth_counters(Counters& counters, const Sizes& sizes, const DoublingTimes& times) {
  for (std::size_t i = 0; i < std::size(sizes); ++i)
    counters["ms_" + std::to_string(sizes[i] / 1024) + "k"] = times.fastest(i) * 1e3;
  counters["growth_per_doubling"] = times.growth_per_doubling();
  counters["largest_doubling_growth"] = times.largest_doubling_growth();
}

}  // namespace norvex::testing
