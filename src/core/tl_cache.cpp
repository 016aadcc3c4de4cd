#include "core/tl_cache.hpp"

#include <sys/syscall.h>
#include <unistd.h>

namespace norvex::detail {

std::uint32_t current_thread_id() noexcept {
  thread_local const auto id = static_cast<std::uint32_t>(::syscall(SYS_gettid));
  return id;
}

}  // namespace norvex::detail
