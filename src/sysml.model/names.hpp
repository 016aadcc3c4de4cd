#pragma once
// Names and texts of textual notation: the basic-name test, the keyword sets of the languages, the
// escaping of unrestricted names and string literals when writing, and their unescaping when reading.

#include <fmt/format.h>

#include <boost/unordered/unordered_flat_set.hpp>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "core/string_id.hpp"
#include "sysml.model/references.hpp"

struct TSLanguage;

namespace norvex::sysml {

// Which characters are escaped.
enum class EscapeMode : std::uint8_t {
  // Unrestricted names between single quotes.
  Name = 0,
  // Double-quoted texts.
  DoubleQuoted = 1,
  // String literals written by the model printer; line breaks stay raw.
  StringLiteral = 2,
};

using KeywordSet = boost::unordered_flat_set<StringID, std::hash<StringID>>;

// Whether the text is a basic name: '_' or an ASCII letter, then '_', ASCII digits and letters.
bool is_basic_name(std::string_view text) noexcept;

// Every literal symbol of the grammar whose text starts with an ASCII letter, interned.
KeywordSet keywords_of_language(const TSLanguage* language);
// The keyword sets of KerML and SysML, each built once from its grammar on first use.
const KeywordSet& kerml_keywords();
const KeywordSet& sysml_keywords();

bool needs_quoting(const StringID& name, const KeywordSet& keywords);
bool needs_quoting_kerml(const StringID& name);
bool needs_quoting_sysml(const StringID& name);

// The name as is when basic, otherwise between single quotes with its quotes and controls escaped.
// Keywords are not considered.
void write_name(fmt::memory_buffer& out, std::string_view name);
inline void write_name(fmt::memory_buffer& out, const StringID& name) { write_name(out, name.view()); }

void write_escaped(fmt::memory_buffer& out, std::string_view text, EscapeMode mode);

struct Escapable {
  std::size_t index;
  std::string_view replacement;
  friend bool operator==(const Escapable&, const Escapable&) = default;
};
// The first character of the text that the mode escapes, with its replacement.
std::optional<Escapable> find_next_escapable(std::string_view text, EscapeMode mode) noexcept;

// Receives the offset of the backslash of an invalid escape and the text after that backslash.
using EscapeReport = std::function<void(std::size_t offset, std::string_view rest)>;

struct Escape {
  std::size_t index;
  char character;
  friend bool operator==(const Escape&, const Escape&) = default;
};

// Replaces valid escape sequences by their characters; invalid ones are reported (at base offset +
// index) and kept as written, as is a backslash at the very end.
void unescape(fmt::memory_buffer& out, std::string_view text, const EscapeReport& report = {},
              std::size_t base_offset = 0);
// The next valid escape sequence, reporting the invalid ones before it.
std::optional<Escape> next_escape(std::string_view text, const EscapeReport& report = {},
                                  std::size_t base_offset = 0);

}  // namespace norvex::sysml

// "short", "regular", or "unknown" for any other value, with the standard string specifications.
template <>
struct fmt::formatter<norvex::sysml::NameID> : fmt::formatter<fmt::string_view> {
  fmt::format_context::iterator format(norvex::sysml::NameID name, fmt::format_context& ctx) const;
};
