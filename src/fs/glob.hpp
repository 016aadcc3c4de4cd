#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/record_format.hpp"
#include "fs/paths.hpp"

namespace norvex::fs {

struct GlobMatchOptions {
  // The match must begin at the start of the text.
  bool anchored = false;
  // The match must reach the end of the text.
  bool full = false;
};

// A compiled glob pattern: a literal directory prefix and two regular expressions, one for
// the rest of a file path and one for directories under which a match could lie. Copies share
// one immutable implementation and may be used from several threads at once.
class GlobPattern {
 public:
  struct Impl;
  // A pattern without wildcards compiles to a plain path.
  using Compiled = std::variant<std::filesystem::path, GlobPattern>;

  // Fails with "Invalid glob pattern ...:" and one line per rejected expression. Throws
  // std::bad_optional_access when the pattern starts with "~" and the home directory is
  // unknown, and boost::container::bad_alloc when groups nest more than 64 deep.
  static std::expected<Compiled, std::string> compile(std::string_view pattern,
                                                      bool case_insensitive = false);

  bool matches(std::string_view path, GlobMatchOptions options) const;
  bool matches_directory(std::string_view path, GlobMatchOptions options) const;
  bool match_full_regex(std::string_view path, GlobMatchOptions options) const;
  bool match_directory_regex(std::string_view path, GlobMatchOptions options) const;

  const std::optional<std::filesystem::path>& prefix_path() const;
  bool has_inner_globstar() const;
  // The pattern text exactly as compiled.
  std::string_view pattern() const;
  // The literal prefix after rewriting ("./" dropped, "~" expanded, escapes removed).
  std::string_view prefix() const;
  // The texts of the two expressions, when they exist.
  std::optional<std::string_view> full_expression() const;
  std::optional<std::string_view> directory_expression() const;

  // Equal when they share one implementation or their pattern texts are equal; the case
  // flag is not compared.
  friend bool operator==(const GlobPattern& a, const GlobPattern& b);

 private:
  explicit GlobPattern(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

namespace detail {

// Byte offsets of a found text.
struct TextSpan {
  std::uint64_t offset;
  std::uint64_t end;

  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The first occurrence of needle in text. Case-insensitive search compares code points after
// full Unicode case folding, so the span may differ in length from the needle.
std::optional<TextSpan> find_text(std::string_view text, std::string_view needle, bool case_insensitive);

struct ParsedGlob {
  // Where the regular expression starts in the buffer, after the rewritten prefix.
  std::size_t expression_offset;
  bool has_inner_globstar;
};

// Appends the rewritten literal prefix (pattern[0, body_start)) and the regular expression
// translated from the body (pattern[body_start, end)) to the buffer.
ParsedGlob parse_glob(ScratchBuffer& buffer, std::string_view pattern, std::size_t body_start);

}  // namespace detail
}  // namespace norvex::fs

template <>
struct fmt::formatter<norvex::fs::GlobPattern> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(const norvex::fs::GlobPattern& pattern, FormatContext& ctx) const {
    return fmt::format_to(ctx.out(), "GlobPattern({:?})", pattern.pattern());
  }
};

template <>
struct fmt::formatter<norvex::fs::detail::TextSpan>
    : norvex::detail::RecordFormatterBase<norvex::fs::detail::TextSpan> {
  static void fields(norvex::detail::RecordFormatter& out, const norvex::fs::detail::TextSpan& span) {
    out.field("{}", "offset", span.offset);
    out.field("{}", "end", span.end);
  }
};
