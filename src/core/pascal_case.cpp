// Literal names to Python member names; see pascal_case.hpp.
#include "core/pascal_case.hpp"

#include <stdexcept>

namespace norvex {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void to_pascal_case(std::string& text) {
  if (text.empty()) throw std::out_of_range("to_pascal_case: empty literal");
  text[0] = upper(text[0]);
  std::size_t pos = 0;
  while ((pos = text.find_first_of("-_", pos)) != std::string::npos) {
    if (pos + 1 == text.size()) {
      text.erase(pos);
      break;
    }
    // The separator gives way to the next character; a separator there is searched again from here.
    text.erase(pos, 1);
    text[pos] = upper(text[pos]);
  }
}

void enum_member_name(std::string_view literal, std::string& out) {
  if (literal == "none" || literal == "None") {
    out = "none";
    return;
  }
  out.assign(literal);
  to_pascal_case(out);
}

}  // namespace norvex
