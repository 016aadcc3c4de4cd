// Fuzz target: two URLs, one per line (the first line is the base). When `relative_uri` gives a relative
// reference from the base to the target, the reference parses and resolves against the base to the
// target: the same text once both are normalized, since resolution may decode an encoded unreserved
// character (Boost.URL turns "%41" into "A").
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sysml.serde/json_string_writer.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input{reinterpret_cast<const char*>(data), size};
  const std::size_t split = input.find('\n');
  if (split == std::string_view::npos) return 0;
  const auto base = boost::urls::parse_uri(input.substr(0, split));
  const auto target = boost::urls::parse_uri(input.substr(split + 1));
  if (!base || !target) return 0;
  const auto relative = norvex::sysml::serde::relative_uri(*base, *target);
  if (!relative) return 0;
  std::string text;
  for (std::size_t i = 0; i < relative->parents; ++i) text += "../";
  text += relative->remainder;
  const auto reference = boost::urls::parse_relative_ref(text);
  check(reference.has_value());
  boost::urls::url resolved;
  check(boost::urls::resolve(*base, *reference, resolved).has_value());
  boost::urls::url expected(*target);
  expected.normalize();
  resolved.normalize();
  check(resolved.buffer() == expected.buffer());
  return 0;
}
