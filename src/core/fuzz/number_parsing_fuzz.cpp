// Fuzz target: any bytes as a literal token, read by every number and boolean parser. A parser
// answers a value or one of its fixed error texts; a success consumed the whole text (or clamped an
// out-of-range number), and an unsigned success reads the same through the signed parser when it fits.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/number_parsing.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool is_error_text(std::string_view e) {
  return e == "empty string" || e == "invalid argument" || e == "did not consume full string" ||
         e == "failed to parse string as double" || e.starts_with("failed to parse string as ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text{reinterpret_cast<const char*>(data), size};
  auto u = norvex::parse_as_u64(text);
  auto i = norvex::parse_as_i64(text);
  auto d = norvex::parse_as_double(text, std::chars_format::general);
  if (!u) check(is_error_text(u.error()));
  if (!i) check(is_error_text(i.error()));
  if (!d) check(is_error_text(d.error()));
  if (u && !u->truncated) {
    check(!text.empty() && text.front() >= '0' && text.front() <= '9');
    if (u->value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      check(i && !i->truncated && static_cast<std::uint64_t>(i->value) == u->value);
  }
  if (i && !i->truncated) check(d.has_value());
  for (auto c : {norvex::BooleanCase::lower, norvex::BooleanCase::upper, norvex::BooleanCase::title,
                 norvex::BooleanCase::any}) {
    auto b = norvex::parse_as_bool(text, c);
    check(b ? (text.size() == 4) == b->value : is_error_text(b.error()));
  }
  return 0;
}
