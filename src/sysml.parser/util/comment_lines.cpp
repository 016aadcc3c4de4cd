#include "sysml.parser/util/comment_lines.hpp"

#include <algorithm>

namespace norvex::sysml {

namespace {

bool is_space(char c) noexcept { return comment_whitespace.find(c) != std::string_view::npos; }

// The leading characters of the line that are whitespace other than a line feed.
std::size_t indentation(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\n' && is_space(text[i])) ++i;
  return i;
}

std::string_view first_line(std::string_view text) noexcept {
  return text.substr(0, std::min(text.find('\n'), text.size()));
}

bool is_blank(std::string_view line) noexcept {
  return std::all_of(line.begin(), line.end(), [](char c) { return is_space(c); });
}

}  // namespace

std::string_view trim_trailing_comment_whitespace(std::string_view text) noexcept {
  const std::size_t end = text.find_last_not_of(comment_whitespace);
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view trim_comment_whitespace(std::string_view text) noexcept {
  text = trim_trailing_comment_whitespace(text);
  const std::size_t start = text.find_first_not_of(comment_whitespace);
  return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

CommentLines::CommentLines(std::string_view text, std::uint16_t settings) noexcept
    : rest_(trim_comment_whitespace(text)),
      keep_trailing_((settings & 0xFF) != 0),
      detection_((settings >> 8) == 0) {
  // The opener: "//" or "/"; the "*" of "/*" and "//*" stays for the star rule.
  if (rest_.starts_with('/')) {
    rest_.remove_prefix(1);
    if (rest_.starts_with('/')) rest_.remove_prefix(1);
  }
  if (rest_.size() > 1 && rest_.ends_with("*/")) {
    rest_.remove_suffix(2);
    if (detection_) rest_ = trim_trailing_comment_whitespace(rest_);
  }
  if (!detection_) {
    mode_ = Prefix::strip_star;
  } else {
    // Opening lines that are blank or only a star carry no text.
    while (!rest_.empty()) {
      const std::string_view line = first_line(rest_);
      if (!is_blank(line) && trim_comment_whitespace(line) != "*") break;
      rest_.remove_prefix(std::min(line.size() + 1, rest_.size()));
    }
  }
  if (rest_.find('\n') == std::string_view::npos) {
    rest_ = trim_comment_whitespace(rest_);
    if (rest_.starts_with('*')) {
      rest_.remove_prefix(1);
      rest_ = trim_comment_whitespace(rest_);
    }
  }
  advance();
}

void CommentLines::detect_prefix() noexcept {
  std::optional<std::string_view> common;
  for (std::string_view rest = rest_; !rest.empty();) {
    const std::string_view line = first_line(rest);
    const std::size_t indent = indentation(line);
    if (detection_ && indent < line.size() && line[indent] == '*') break;
    if (!is_blank(line)) {
      const std::string_view leading = line.substr(0, indent);
      if (!common) {
        common = leading;
      } else {
        const auto mismatch = std::mismatch(common->begin(), common->end(), leading.begin(), leading.end());
        common = common->substr(0, static_cast<std::size_t>(mismatch.first - common->begin()));
      }
    }
    if (line.size() == rest.size()) break;
    rest.remove_prefix(line.size() + 1);
  }
  literal_ = common.value_or(std::string_view{});
  mode_ = Prefix::literal;
}

void CommentLines::advance() noexcept {
  if (!next_ || *next_ >= rest_.size()) {
    rest_ = {};
    length_ = 0;
    next_.reset();
    done_ = true;
    return;
  }
  rest_.remove_prefix(*next_);
  const std::size_t indent = indentation(rest_);
  if (indent < rest_.size() && rest_[indent] == '*' && (detection_ || mode_ == Prefix::strip_star)) {
    rest_.remove_prefix(indent + 1);
    if (rest_.starts_with(' ')) rest_.remove_prefix(1);
    mode_ = Prefix::detect;
  } else {
    if (mode_ == Prefix::strip_star) {
      mode_ = Prefix::detect;
      if (rest_.starts_with('~')) rest_.remove_prefix(1);
    } else {
      if (mode_ == Prefix::detect) detect_prefix();
      if (rest_.starts_with(literal_)) rest_.remove_prefix(literal_.size());
    }
  }
  const std::size_t feed = rest_.find('\n');
  next_ = feed == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(feed);
  std::string_view line = rest_.substr(0, std::min(feed, rest_.size()));
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (is_blank(line)) {
    length_ = 0;
  } else {
    length_ = keep_trailing_ ? line.size() : trim_trailing_comment_whitespace(line).size();
  }
  if (!next_ && length_ == 0) {
    rest_ = {};
    done_ = true;
    return;
  }
  if (next_) ++*next_;
}

void join_comment_lines(fmt::memory_buffer& out, std::string_view text, std::uint16_t settings) {
  bool first = true;
  for (CommentLines lines(text, settings); lines.has_line(); lines.advance()) {
    if (!first) out.push_back('\n');
    first = false;
    const std::string_view line = lines.line();
    out.append(line.data(), line.data() + line.size());
  }
}

}  // namespace norvex::sysml
