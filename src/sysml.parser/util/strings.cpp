#include "sysml.parser/util/strings.hpp"

#include <algorithm>

#include "core/contract.hpp"
#include "sysml.model/names.hpp"

namespace norvex::sysml {

void unescape_to(fmt::memory_buffer& out, std::string_view text, InvalidEscapeCb callback,
                 std::size_t offset) {
  if (callback.report == nullptr) {
    unescape(out, text, {}, offset);
    return;
  }
  unescape(
      out, text, [callback](std::size_t at, std::string_view rest) { callback(at, rest); }, offset);
}

StringID parse_as_identifier(std::string_view name, InvalidEscapeCb callback, std::size_t offset) {
  if (name.empty()) return StringID{};
  if (name.front() != '\'') return StringID(name);
  NORVEX_PRECONDITION(name.ends_with('\''), "Expected balanced quotes but received {}", name);
  // A lone quote both opens and closes: its text is empty.
  const std::string_view inner = name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string_view{};
  fmt::memory_buffer buffer;
  unescape_to(buffer, inner, callback, offset + 1);
  return StringID(std::string_view(buffer.data(), buffer.size()));
}

void parse_as_string_to(std::back_insert_iterator<std::pmr::string> out, std::string_view text,
                        InvalidEscapeCb callback, std::size_t offset) {
  if (!text.empty() && text.front() == '"') {
    NORVEX_PRECONDITION(text.ends_with('"'), "Expected balanced quotes but received {}", text);
    text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view{};
    ++offset;
  }
  fmt::memory_buffer buffer;
  unescape_to(buffer, text, callback, offset);
  std::copy(buffer.begin(), buffer.end(), out);
}

}  // namespace norvex::sysml
