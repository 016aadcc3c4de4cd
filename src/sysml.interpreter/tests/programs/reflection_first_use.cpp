// Two threads make the first reflective lookups of the process at the same moment: one builds the
// directory, the other waits and then sees the same 175 tables. The default memory resource is
// replaced first by one that counts, so the run also shows whether building the tables reached past
// the reflection resource's inline block to its upstream. Prints one line; exits 1 on a fault.

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <memory_resource>
#include <thread>
#include <vector>

#include "core/string_id.hpp"
#include "sysml.interpreter/property_tables.hpp"

namespace {

class CountingResource final : public std::pmr::memory_resource {
 public:
  std::atomic<std::size_t> bytes{0};

 private:
  void* do_allocate(std::size_t size, std::size_t alignment) override {
    bytes += size;
    return std::pmr::new_delete_resource()->allocate(size, alignment);
  }
  void do_deallocate(void* p, std::size_t size, std::size_t alignment) override {
    std::pmr::new_delete_resource()->deallocate(p, size, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

}  // namespace

int main() {
  using namespace norvex::sysml;
  static CountingResource counting;
  std::pmr::set_default_resource(&counting);

  const norvex::StringID name{std::string_view{"name"}};
  std::atomic<int> ready{0};
  std::array<std::vector<const vm::PropertyTable*>, 2> seen;
  std::array<bool, 2> found{};
  auto first_use = [&](std::size_t index) {
    ++ready;
    while (ready.load() < 2) {
    }
    found[index] = vm::find_property_accessor(vm::PropertyKey{Types::Element, name}).has_value();
    auto [tables, count] = vm::property_tables();
    seen[index].assign(tables, tables + count);
  };
  std::thread a(first_use, 0);
  std::thread b(first_use, 1);
  a.join();
  b.join();

  bool ok = found[0] && found[1] && seen[0].size() == 175 && seen[0] == seen[1];
  for (const auto* table : seen[0]) ok = ok && table != nullptr;
  const std::size_t upstream = counting.bytes.load();
  ok = ok && upstream == 0;
  fmt::print("first use: {}; tables {}; upstream bytes {}\n", ok ? "ok" : "FAULT", seen[0].size(), upstream);
  return ok ? 0 : 1;
}
