#pragma once
// The long feature chain that a user can write or paste, for the benchmarks and tests that show parse,
// analysis and validation linear in its length: `part def A { attribute a : A; } part y : A;
// attribute x = y.a.a...a;`, each `.a` one more link of the chain.

#include <cstddef>
#include <string>
#include <string_view>

namespace norvex::testing {

// The sizes, in bytes, at which the benchmarks time the chain: each twice the one before.
inline constexpr std::size_t feature_chain_sizes[] = {12'800, 25'600, 51'200, 102'400};

// The chain text of about `bytes` bytes (at least one link), starting at the feature `head`; a head that
// names nothing makes every link unresolvable.
inline std::string feature_chain(std::size_t bytes, std::string_view head = "y") {
  std::string text = "part def A { attribute a : A; } part y : A; attribute x = ";
  text += head;
  do {
    text += ".a";
  } while (text.size() + 1 < bytes);
  text += ';';
  return text;
}

}  // namespace norvex::testing
