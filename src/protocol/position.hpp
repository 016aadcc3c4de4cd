#pragma once
// Text coordinates: a position, a range and a text edit, as the editor protocol and the text
// documents share them. Lines and characters are zero-based and 64 bits wide; characters count in
// the position encoding agreed with the client. The JSON conversions live apart, with the other
// protocol records.

#include <cstdint>
#include <memory_resource>
#include <string>

namespace norvex::protocol {

struct Position {
  std::uint64_t line = 0;
  std::uint64_t character = 0;
};

struct Range {
  Position start;
  Position end;
};

struct TextEdit {
  Range range;
  std::pmr::string newText;
};

}  // namespace norvex::protocol
