#pragma once
// Texts nested as deep as a test wants, for the tests that show a walk does not recurse as deep as its
// input: the prefix, `before` once per level, the middle, `after` once per level, then the suffix.

#include <cstddef>
#include <string>
#include <string_view>

namespace norvex::testing {

struct NestedText {
  std::string_view prefix;
  std::string_view before;
  std::string_view middle;
  std::string_view after;
  std::string_view suffix;

  std::string text(std::size_t levels) const {
    std::string out;
    out.reserve(prefix.size() + (before.size() + after.size()) * levels + middle.size() + suffix.size());
    out.append(prefix);
    for (std::size_t i = 0; i < levels; ++i) out.append(before);
    out.append(middle);
    for (std::size_t i = 0; i < levels; ++i) out.append(after);
    out.append(suffix);
    return out;
  }
};

}  // namespace norvex::testing
