#pragma once
// Message<N>: a diagnostic text with exactly N format arguments. The rule catalogue declares each text
// with the names of its arguments; a text whose placeholder count differs from them fails to compile, and
// so does a report that passes another number of arguments.

#include <fmt/core.h>

#include <cstddef>
#include <string_view>

namespace norvex::sysml {

namespace detail {

// The number of replacement fields of a format string; "{{" and "}}" are literal braces. A malformed
// string counts as -1.
consteval int placeholder_count(std::string_view text) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      if (i + 1 < text.size() && text[i + 1] == '{') {
        ++i;
        continue;
      }
      const std::size_t end = text.find('}', i);
      if (end == std::string_view::npos) return -1;
      ++count;
      i = end;
    } else if (text[i] == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        ++i;
        continue;
      }
      return -1;
    }
  }
  return count;
}

// Not constant: calling it in a constant evaluation is the compile-time error.
inline void message_placeholders_differ_from_its_arguments() {}

}  // namespace detail

template <std::size_t N>
class Message {
 public:
  template <std::size_t L>
  consteval Message(const char (&text)[L]) : text_(text, L - 1) {
    if (detail::placeholder_count(text_) != static_cast<int>(N)) {
      detail::message_placeholders_differ_from_its_arguments();
    }
  }

  static constexpr std::size_t argument_count = N;

  constexpr std::string_view text() const noexcept { return text_; }
  fmt::string_view format() const noexcept { return {text_.data(), text_.size()}; }

 private:
  std::string_view text_;
};

}  // namespace norvex::sysml
