// The JSON text entry of the reader: bounded parse, positioned parse errors, then the array read.

#include "sysml.serde/json_text_reader.hpp"

#include <fmt/format.h>

#include <boost/json/array.hpp>
#include <boost/json/stream_parser.hpp>
#include <vector>

#include "sysml.serde/json_reader.hpp"

namespace norvex::sysml::serde {
namespace {

// The zero-based line and column (in bytes) of the offset.
Position<Utf8Tag> position_of(std::string_view text, std::size_t offset) {
  Position<Utf8Tag> position;
  offset = std::min(offset, text.size());
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++position.line;
      position.character = 0;
    } else {
      ++position.character;
    }
  }
  return position;
}

}  // namespace

std::expected<DeserializedModel, std::string> read_json_text(Deserializer& deserializer,
                                                             std::string_view text, DeserializationSink sink,
                                                             std::pmr::vector<PendingReference> pending,
                                                             const JsonTextOptions& options) {
  boost::json::parse_options parse_options;
  parse_options.max_depth = options.max_depth;
  boost::json::stream_parser parser({}, parse_options);
  boost::system::error_code ec;
  std::size_t consumed = parser.write_some(text.data(), text.size(), ec);
  if (!ec && consumed < text.size()) ec = boost::json::error::extra_data;
  if (!ec) parser.finish(ec);
  if (ec) {
    const auto position = position_of(text, consumed);
    const std::string reason = ec.message();
    DocumentSegment segment;
    segment.range.start = position;
    segment.range.end = position;
    segment.offset = segment.end = consumed;
    sink(DeserializationMessageContext{segment, 1}, "Invalid JSON: {}", fmt::make_format_args(reason));
    return std::unexpected(
        fmt::format("{}:{}: Invalid JSON: {}", position.line + 1, position.character + 1, reason));
  }
  boost::json::value value = parser.release();
  if (!value.is_array()) {
    return std::unexpected(std::string("Invalid JSON model: expected an array of element objects"));
  }
  const auto& array = value.get_array();
  std::vector<WalkFrame> stack;
  JsonReader::Reader reader{stack, array};
  const AttributeMap* map = options.map;
  if (map == nullptr) map = reader.attribute_hint();
  if (map == nullptr) map = &standard_attribute_map();
  return deserializer.accept(reader, *map, std::move(pending), sink);
}

}  // namespace norvex::sysml::serde
