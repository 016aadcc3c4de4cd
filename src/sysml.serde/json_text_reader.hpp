#pragma once
// Reading a model from JSON text: the text is parsed with a bounded nesting depth (a parse error is one
// message with its line, column and reason, and the read ends with that text), then the array is read
// into the deserializer's document with acceptance applied. The text is untrusted: nothing here throws
// for bad input or ends the program.

#include <cstddef>
#include <expected>
#include <memory_resource>
#include <string>
#include <string_view>

#include "sysml.serde/deserializer.hpp"

namespace norvex::sysml::serde {

struct JsonTextOptions {
  // Deeper nesting is a parse error, so that hostile input cannot exhaust the stack.
  std::size_t max_depth = 64;
  // The key map; chosen from the array's first object when null.
  const AttributeMap* map = nullptr;
};

std::expected<DeserializedModel, std::string> read_json_text(Deserializer& deserializer,
                                                             std::string_view text,
                                                             DeserializationSink sink = {},
                                                             std::pmr::vector<PendingReference> pending = {},
                                                             const JsonTextOptions& options = {});

}  // namespace norvex::sysml::serde
