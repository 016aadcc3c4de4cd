#include "sysml.validation/validate_ignored.hpp"

#include <atomic>
#include <cstdlib>

namespace norvex::sysml {
namespace {

std::atomic<bool>& validate_ignored_flag() noexcept {
  static std::atomic<bool> flag{std::getenv("NORVEX_VALIDATE_IGNORED") != nullptr};
  return flag;
}

}  // namespace

bool validate_ignored() noexcept { return validate_ignored_flag().load(std::memory_order_relaxed); }

void set_validate_ignored(bool value) noexcept {
  validate_ignored_flag().exchange(value, std::memory_order_relaxed);
}

}  // namespace norvex::sysml
