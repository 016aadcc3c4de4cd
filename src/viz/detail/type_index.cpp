#include <atomic>
#include <cstddef>

#include "viz/registry.hpp"

namespace norvex::viz::detail {

std::size_t next_storage_type_index() noexcept {
  static std::atomic<std::size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace norvex::viz::detail
