#include "sysml.model/names.hpp"

#include <tree_sitter/api.h>

#include <array>

#include "basic_parser/language/language_tables.hpp"
#include "tree_sitter/languages.hpp"

namespace norvex::sysml {
namespace {

constexpr bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr std::string_view replacement_of(char c) noexcept {
  switch (c) {
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    case '"':
      return "\\\"";
    case '\'':
      return "\\'";
    case '\\':
      return "\\\\";
    default:
      return {};
  }
}

using EscapeTable = std::array<bool, 256>;

constexpr EscapeTable make_table(std::string_view characters) {
  EscapeTable table{};
  for (char c : characters) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr std::array<EscapeTable, 3> escape_tables{
    make_table("'\b\f\t\n\\\r"),
    make_table("\"\b\f\t\n\\\r"),
    make_table("\"\b\f\t\\"),
};

const EscapeTable& table_of(EscapeMode mode) noexcept {
  return escape_tables[static_cast<std::size_t>(mode)];
}

// The character a valid escape letter stands for.
std::optional<char> unescaped(char c) noexcept {
  switch (c) {
    case '"':
      return '"';
    case '\'':
      return '\'';
    case '\\':
      return '\\';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return std::nullopt;
  }
}

}  // namespace

bool is_basic_name(std::string_view text) noexcept {
  if (text.empty()) return false;
  if (text.front() != '_' && !is_ascii_letter(text.front())) return false;
  for (char c : text.substr(1))
    if (c != '_' && !is_ascii_letter(c) && !is_ascii_digit(c)) return false;
  return true;
}

KeywordSet keywords_of_language(const TSLanguage* language) {
  KeywordSet set;
  for (const std::string_view keyword : collect_keywords(tree_sitter::LanguageRef(language)))
    set.emplace(keyword);
  return set;
}

const KeywordSet& kerml_keywords() {
  static const KeywordSet set = keywords_of_language(tree_sitter_kerml());
  return set;
}

const KeywordSet& sysml_keywords() {
  static const KeywordSet set = keywords_of_language(tree_sitter_sysml());
  return set;
}

bool needs_quoting(const StringID& name, const KeywordSet& keywords) {
  return !is_basic_name(name.view()) || keywords.contains(name);
}

bool needs_quoting_kerml(const StringID& name) { return needs_quoting(name, kerml_keywords()); }
bool needs_quoting_sysml(const StringID& name) { return needs_quoting(name, sysml_keywords()); }

void write_name(fmt::memory_buffer& out, std::string_view name) {
  if (is_basic_name(name)) {
    out.append(name);
    return;
  }
  out.push_back('\'');
  write_escaped(out, name, EscapeMode::Name);
  out.push_back('\'');
}

void write_escaped(fmt::memory_buffer& out, std::string_view text, EscapeMode mode) {
  const EscapeTable& table = table_of(mode);
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!table[static_cast<unsigned char>(text[i])]) continue;
    out.append(text.substr(start, i - start));
    out.append(replacement_of(text[i]));
    start = i + 1;
  }
  out.append(text.substr(start));
}

std::optional<Escapable> find_next_escapable(std::string_view text, EscapeMode mode) noexcept {
  const EscapeTable& table = table_of(mode);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (table[static_cast<unsigned char>(text[i])]) return Escapable{i, replacement_of(text[i])};
  return std::nullopt;
}

std::optional<Escape> next_escape(std::string_view text, const EscapeReport& report,
                                  std::size_t base_offset) {
  for (std::size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i)) {
    if (i + 1 >= text.size()) return std::nullopt;
    if (auto c = unescaped(text[i + 1])) return Escape{i, *c};
    if (report) report(base_offset + i, text.substr(i + 1));
    i += 2;
  }
  return std::nullopt;
}

void unescape(fmt::memory_buffer& out, std::string_view text, const EscapeReport& report,
              std::size_t base_offset) {
  std::size_t done = 0;
  while (auto escape = next_escape(text.substr(done), report, base_offset + done)) {
    out.append(text.substr(done, escape->index));
    out.push_back(escape->character);
    done += escape->index + 2;
  }
  out.append(text.substr(done));
}

}  // namespace norvex::sysml

fmt::format_context::iterator fmt::formatter<norvex::sysml::NameID>::format(norvex::sysml::NameID name,
                                                                            fmt::format_context& ctx) const {
  std::string_view text = "unknown";
  if (name == norvex::sysml::NameID::Short) text = "short";
  if (name == norvex::sysml::NameID::Regular) text = "regular";
  return fmt::formatter<fmt::string_view>::format(text, ctx);
}
