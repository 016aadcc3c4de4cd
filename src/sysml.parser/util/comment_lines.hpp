#pragma once
// The line splitter of notes and comment bodies: removes the delimiters ("//", "/*", "//*", "*/") and the
// decoration at the start of continuation lines (a leading star, or the indentation that all lines share),
// and yields the remaining lines as views of the text; nothing is copied until the lines are joined.
//
// Settings, one 16-bit value: the low byte keeps the trailing whitespace of every line, the high byte
// turns off the detection of blank and star-only opening lines (the splitter then starts in the mode
// that strips one leading star). Comment bodies and documentation notes use `comment_body_settings`,
// other multi-line notes `note_settings`.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace norvex::sysml {

inline constexpr std::uint16_t comment_body_settings = 1;
inline constexpr std::uint16_t note_settings = 257;

class CommentLines {
 public:
  CommentLines(std::string_view text, std::uint16_t settings) noexcept;

  // False once every line was read.
  bool has_line() const noexcept { return !done_; }
  std::string_view line() const noexcept { return rest_.substr(0, length_); }
  void advance() noexcept;

 private:
  enum class Prefix : std::uint8_t { detect, strip_star, literal };

  void detect_prefix() noexcept;

  std::string_view rest_;
  Prefix mode_ = Prefix::detect;
  std::string_view literal_;
  std::optional<std::size_t> next_ = 0;
  std::size_t length_ = 0;
  bool keep_trailing_;
  bool detection_;
  bool done_ = false;
};

// The lines of the text joined by one line feed each, appended to `out`.
void join_comment_lines(fmt::memory_buffer& out, std::string_view text, std::uint16_t settings);

// The six whitespace characters of notes: space, form feed, line feed, carriage return, tabs.
inline constexpr std::string_view comment_whitespace = " \f\n\r\t\v";
std::string_view trim_comment_whitespace(std::string_view text) noexcept;
std::string_view trim_trailing_comment_whitespace(std::string_view text) noexcept;

}  // namespace norvex::sysml
