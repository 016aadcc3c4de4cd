// Allocates past an address-space limit with `new` while the tree-sitter runtime, which allocates with
// mimalloc, is in use. The C++ library's operator new throws std::bad_alloc, which this program
// catches; an operator new bound to mimalloc would end the process instead. Prints one line and exits 0
// when the exception reached it and the runtime still works afterwards.

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>

#include "tree_sitter/tree_sitter.hpp"

namespace {

// The bytes of address space that the process maps now.
std::size_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

int main() {
  // The runtime allocates (and so mimalloc maps its first memory) before the limit is set.
  auto parser = std::make_unique<tree_sitter::Parser>();
  constexpr std::size_t room = std::size_t{256} << 20;
  const rlimit limit{mapped_bytes() + room, mapped_bytes() + room};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) {
    std::puts("setrlimit failed");
    return 2;
  }
  try {
    auto* block = static_cast<char*>(::operator new (std::size_t{1} << 30));
    block[0] = 1;
    std::puts("allocated beyond the limit");
    return 1;
  } catch (const std::bad_alloc&) {
  }
  parser = std::make_unique<tree_sitter::Parser>();
  std::puts("bad_alloc");
  return 0;
}
