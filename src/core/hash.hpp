#pragma once

#include <cstdint>

namespace norvex::detail {

// The mx3 mixer: hashes pointer-like keys (entry, element and document addresses).
constexpr std::uint64_t mix_hash64(std::uint64_t x) noexcept {
  constexpr std::uint64_t C = 0xbea225f9eb34556dULL;
  x ^= x >> 32;
  x *= C;
  x ^= x >> 29;
  x *= C;
  x ^= x >> 32;
  x *= C;
  x ^= x >> 29;
  return x;
}

}  // namespace norvex::detail
