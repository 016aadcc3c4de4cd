#include "fs/glob.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <boost/container/static_vector.hpp>

#include "core/process.hpp"
#include "core/text.hpp"
#include "fs/detail/case_folding.hpp"

namespace norvex::fs {

struct GlobPattern::Impl {
  std::string prefix;
  std::optional<std::filesystem::path> prefix_path;
  std::optional<re2::RE2> directory_regex;
  std::optional<re2::RE2> full_regex;
  std::string pattern;
  bool case_insensitive = false;
  bool has_inner_globstar = false;
  bool prefix_is_absolute = false;
};

namespace {

constexpr std::string_view wildcards = "*?[]{}\\";
constexpr std::string_view regex_specials = "()[]{}?*+|^$\\.&~# \t\n\r\v\f";

// The index of the first wildcard, skipping escaped characters; npos for a literal pattern.
std::size_t find_first_wildcard(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (i + 2 >= pattern.size()) {
        return std::string_view::npos;
      }
      ++i;
      continue;
    }
    if (wildcards.find(pattern[i]) != std::string_view::npos) {
      return i;
    }
  }
  return std::string_view::npos;
}

void append(ScratchBuffer& out, std::string_view text) { out.append(text.data(), text.data() + text.size()); }

void rewrite_prefix(ScratchBuffer& out, std::string_view prefix) {
  if (prefix.starts_with("./")) {
    prefix.remove_prefix(2);
  } else if (prefix == ".") {
    prefix = {};
  }
  if (prefix.starts_with('~')) {
    prefix.remove_prefix(1);
    ScratchBuffer home;
    append_utf8(home, PathView(norvex::user_home_dir()));
    append(out, file_uri_to_path(std::span<char>(home.data(), home.size())));
  }
  for (char c : prefix) {
    if (c != '\\') {
      out.push_back(c);
    }
  }
}

enum class Group : std::uint8_t { bracket, brace };

// Looks ahead from the opening character at `open` for its closing partner. A closing
// character right after an opening one (or after a negation) does not close.
bool has_closing(std::string_view body, std::size_t open, char opening, char closing, bool negated) {
  std::size_t i = open + 1 + (negated ? 1 : 0);
  bool just_opened = true;
  int depth = 1;
  for (; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\\') {
      ++i;
      just_opened = false;
      continue;
    }
    if (c == opening) {
      ++depth;
      just_opened = true;
      continue;
    }
    if (c == closing && !just_opened && --depth == 0) {
      return true;
    }
    just_opened = false;
  }
  return false;
}

bool translate_body(ScratchBuffer& out, std::string_view body) {
  boost::container::static_vector<Group, 64> groups;
  bool has_inner_globstar = false;
  bool escape = false;
  bool segment_start = true;
  for (std::size_t i = 0; i < body.size();) {
    char c = body[i];
    if (escape) {
      out.push_back('\\');
      out.push_back(c);
      escape = false;
      segment_start = false;
      ++i;
      continue;
    }
    bool starts_segment = segment_start;
    segment_start = false;
    switch (c) {
      case '\\':
        escape = true;
        segment_start = starts_segment;
        ++i;
        continue;
      case '?':
        append(out, "[^/]");
        ++i;
        continue;
      case '*': {
        bool globstar = i + 1 < body.size() && body[i + 1] == '*';
        std::size_t after = i + (globstar ? 2 : 1);
        bool last = after == body.size();
        if (!globstar) {
          if (starts_segment) append(out, "[^./]");
          append(out, "[^/]*");
          if (last) append(out, "/?");
        } else if (last) {
          if (starts_segment) append(out, "[^./]");
          append(out, "[^/]*/?");
        } else {
          out.push_back('(');
          if (starts_segment) append(out, "[^./]");
          append(out, "[^/]*(/[^./][^/]*)*");
          has_inner_globstar = true;
          if (body[after] == '/') {
            ++after;
            append(out, "/?");
          }
          append(out, ")?");
        }
        i = after;
        continue;
      }
      case '[': {
        bool negated = i + 1 < body.size() && (body[i + 1] == '^' || body[i + 1] == '!');
        if (!has_closing(body, i, '[', ']', negated)) {
          append(out, "\\[");
          ++i;
          continue;
        }
        out.push_back('[');
        i += 1;
        if (negated) {
          out.push_back('^');
          i += 1;
        }
        if (i < body.size() && body[i] == ']') {
          append(out, "\\]");
          i += 1;
        }
        groups.push_back(Group::bracket);
        continue;
      }
      case ']':
        if (!groups.empty() && groups.back() == Group::bracket) {
          groups.pop_back();
          out.push_back(']');
        } else {
          append(out, "\\]");
        }
        ++i;
        continue;
      case '{':
        if (!has_closing(body, i, '{', '}', false)) {
          append(out, "\\{");
        } else {
          out.push_back('(');
          groups.push_back(Group::brace);
        }
        ++i;
        continue;
      case '}':
        if (!groups.empty() && groups.back() == Group::brace) {
          groups.pop_back();
          out.push_back(')');
        } else {
          append(out, "\\}");
        }
        ++i;
        continue;
      case ',':
        out.push_back(!groups.empty() && groups.back() == Group::brace ? '|' : ',');
        ++i;
        continue;
      case '/':
        out.push_back('/');
        segment_start = true;
        ++i;
        continue;
      default:
        if (regex_specials.find(c) != std::string_view::npos) {
          out.push_back('\\');
        }
        out.push_back(c);
        ++i;
        continue;
    }
  }
  return has_inner_globstar;
}

// Whether the "/" at index i of a translated expression separates path components: a "/"
// inside a class such as "[^/]" is followed by "]".
bool is_separator_at(std::string_view expression, std::size_t i) {
  return expression[i] == '/' && (i + 1 >= expression.size() || expression[i + 1] != ']');
}

// Accepts every leading run of the components of the expression: "(c1|$)(/c2|$)...".
std::string directory_expression_from(std::string_view expression) {
  if (expression.ends_with("/?")) {
    expression.remove_suffix(2);
  }
  if (expression.empty()) {
    return {};
  }
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < expression.size(); ++i) {
    if (is_separator_at(expression, i)) {
      last = i;
    }
  }
  if (last == std::string_view::npos) {
    return {};
  }
  std::size_t cut = expression.substr(last, 4) == "/?)?" ? last + 4 : last;
  if (cut == 0) {
    return {};
  }
  std::string_view head = expression.substr(0, cut);
  std::string result;
  std::size_t component_start = 0;
  auto add_component = [&](std::size_t end) {
    result += '(';
    result += head.substr(component_start, end - component_start);
    result += "|$)";
    component_start = end;
  };
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (!is_separator_at(head, i) || i == 0) {
      continue;
    }
    std::size_t backslashes = 0;
    while (backslashes < i && head[i - 1 - backslashes] == '\\') {
      ++backslashes;
    }
    if (backslashes % 2 == 0) {
      add_component(i);
    }
  }
  add_component(head.size());
  return result;
}

re2::RE2::Options regex_options(bool case_insensitive) {
  re2::RE2::Options options;
  options.set_max_mem(8 << 20);
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_log_errors(false);
  options.set_dot_nl(true);
  options.set_never_capture(true);
  options.set_case_sensitive(!case_insensitive);
  return options;
}

bool run_expression(const std::optional<re2::RE2>& regex, std::string_view text, GlobMatchOptions options) {
  if (!regex) {
    return false;
  }
  re2::RE2::Anchor anchor = options.anchored && options.full ? re2::RE2::ANCHOR_BOTH
                            : options.anchored               ? re2::RE2::ANCHOR_START
                                                             : re2::RE2::UNANCHORED;
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece match;
  if (!regex->Match(input, 0, input.size(), anchor, &match, 1)) {
    return false;
  }
  std::size_t begin = static_cast<std::size_t>(match.data() - input.data());
  std::size_t end = begin + match.size();
  if (begin != 0 && text[begin - 1] != '/') {
    return false;
  }
  if (end != text.size()) {
    if (options.full || (match.empty() && begin == 0)) {
      return false;
    }
    return text[end] == '/' || (!match.empty() && text[end - 1] == '/');
  }
  return true;
}

bool has_prefix(std::string_view text, std::string_view prefix, bool case_insensitive, std::size_t& covered) {
  if (text.size() < prefix.size()) {
    return false;
  }
  if (case_insensitive) {
    return detail::starts_with_folded(text, prefix, covered);
  }
  if (!text.starts_with(prefix)) {
    return false;
  }
  covered = prefix.size();
  return true;
}

// Locates the literal prefix in a path and returns the rest after it (one leading "/" dropped).
std::optional<std::string_view> after_prefix(const GlobPattern::Impl& impl, std::string_view path,
                                             GlobMatchOptions options) {
  std::size_t covered = 0;
  std::string_view rest;
  if (has_prefix(path, impl.prefix, impl.case_insensitive, covered)) {
    rest = path.substr(covered);
  } else if (!options.anchored && !impl.prefix.starts_with('/') && !has_drive_letter(impl.prefix)) {
    auto span = detail::find_text(path, impl.prefix, impl.case_insensitive);
    if (!span || (span->offset != 0 && path[span->offset - 1] != '/')) {
      return std::nullopt;
    }
    rest = path.substr(span->end);
  } else {
    return std::nullopt;
  }
  if (rest.starts_with('/')) {
    rest.remove_prefix(1);
  }
  return rest;
}

}  // namespace

std::expected<GlobPattern::Compiled, std::string> GlobPattern::compile(std::string_view pattern,
                                                                       bool case_insensitive) {
  std::size_t wildcard = find_first_wildcard(pattern);
  if (wildcard == std::string_view::npos) {
    ScratchBuffer literal;
    rewrite_prefix(literal, pattern);
    return Compiled(to_path(std::string_view(literal.data(), literal.size())));
  }
  std::size_t slash = pattern.substr(0, wildcard).rfind('/');
  std::size_t body_start = slash == std::string_view::npos ? 0 : slash + 1;

  ScratchBuffer buffer;
  auto parsed = detail::parse_glob(buffer, pattern, body_start);
  std::string_view text(buffer.data(), buffer.size());
  std::string_view expression = text.substr(parsed.expression_offset);

  auto impl = std::make_shared<Impl>();
  impl->prefix = std::string(text.substr(0, parsed.expression_offset));
  if (!impl->prefix.empty()) {
    impl->prefix_path = to_path(impl->prefix);
    impl->prefix_is_absolute = impl->prefix_path->is_absolute();
  }
  impl->pattern = std::string(pattern);
  impl->case_insensitive = case_insensitive;
  impl->has_inner_globstar = parsed.has_inner_globstar;

  auto options = regex_options(case_insensitive);
  std::string directory = directory_expression_from(expression);
  if (!directory.empty()) {
    impl->directory_regex.emplace(directory, options);
  }
  if (!expression.empty()) {
    impl->full_regex.emplace(re2::StringPiece(expression.data(), expression.size()), options);
  }

  std::string message;
  for (const auto* regex : {&impl->directory_regex, &impl->full_regex}) {
    if (*regex && !(*regex)->ok()) {
      if (message.empty()) {
        message = fmt::format("Invalid glob pattern {:?}:", pattern.substr(body_start));
      }
      fmt::format_to(std::back_inserter(message), "\n  {}", (*regex)->error());
    }
  }
  if (!message.empty()) {
    return std::unexpected(std::move(message));
  }
  return Compiled(GlobPattern(std::move(impl)));
}

bool GlobPattern::matches(std::string_view path, GlobMatchOptions options) const {
  if (!path.empty() && !impl_->prefix.empty()) {
    auto rest = after_prefix(*impl_, path, options);
    if (!rest) {
      return false;
    }
    return run_expression(impl_->full_regex, *rest, {true, options.full});
  }
  return run_expression(impl_->full_regex, path, options);
}

bool GlobPattern::matches_directory(std::string_view path, GlobMatchOptions options) const {
  if (!path.empty() && !impl_->prefix.empty()) {
    std::size_t covered = 0;
    if (has_prefix(impl_->prefix, path, impl_->case_insensitive, covered)) {
      return true;
    }
    auto rest = after_prefix(*impl_, path, options);
    if (!rest) {
      return false;
    }
    return run_expression(impl_->directory_regex, *rest, {true, options.full});
  }
  return run_expression(impl_->directory_regex, path, options);
}

bool GlobPattern::match_full_regex(std::string_view path, GlobMatchOptions options) const {
  return run_expression(impl_->full_regex, path, options);
}

bool GlobPattern::match_directory_regex(std::string_view path, GlobMatchOptions options) const {
  return run_expression(impl_->directory_regex, path, options);
}

const std::optional<std::filesystem::path>& GlobPattern::prefix_path() const { return impl_->prefix_path; }
bool GlobPattern::has_inner_globstar() const { return impl_->has_inner_globstar; }
std::string_view GlobPattern::pattern() const { return impl_->pattern; }
std::string_view GlobPattern::prefix() const { return impl_->prefix; }

std::optional<std::string_view> GlobPattern::full_expression() const {
  if (!impl_->full_regex) return std::nullopt;
  return std::string_view(impl_->full_regex->pattern());
}

std::optional<std::string_view> GlobPattern::directory_expression() const {
  if (!impl_->directory_regex) return std::nullopt;
  return std::string_view(impl_->directory_regex->pattern());
}

bool operator==(const GlobPattern& a, const GlobPattern& b) {
  return a.impl_ == b.impl_ || a.impl_->pattern == b.impl_->pattern;
}

namespace detail {

std::optional<TextSpan> find_text(std::string_view text, std::string_view needle, bool case_insensitive) {
  if (!case_insensitive) {
    std::size_t found = text.find(needle);
    if (found == std::string_view::npos) {
      return std::nullopt;
    }
    return TextSpan{found, found + needle.size()};
  }
  auto ascii = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (ascii(text) && ascii(needle)) {
    // Only ASCII letters fold within ASCII, and nothing outside ASCII folds into it here.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    auto found = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                             [&](char a, char b) { return lower(a) == lower(b); });
    if (found == text.end() && !needle.empty()) {
      return std::nullopt;
    }
    std::uint64_t offset = static_cast<std::uint64_t>(found - text.begin());
    return TextSpan{offset, offset + needle.size()};
  }
  for (std::size_t pos = 0; pos <= text.size();) {
    std::size_t covered = 0;
    if (starts_with_folded(text.substr(pos), needle, covered)) {
      return TextSpan{pos, pos + covered};
    }
    if (pos == text.size()) {
      break;
    }
    norvex::detail::decode_utf8(text, pos);
  }
  return std::nullopt;
}

ParsedGlob parse_glob(ScratchBuffer& buffer, std::string_view pattern, std::size_t body_start) {
  rewrite_prefix(buffer, pattern.substr(0, body_start));
  std::size_t offset = buffer.size();
  bool inner = translate_body(buffer, pattern.substr(body_start));
  return {offset, inner};
}

}  // namespace detail
}  // namespace norvex::fs
