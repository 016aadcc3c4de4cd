#pragma once
// The "@uri" text of reference objects, inserted into the JSON text without escaping.

#include <fmt/format.h>

#include <string_view>

namespace norvex::sysml::serde::detail {

// Appends URL text, which is percent-encoded ASCII and so never needs escaping: text that would need it
// is a contract failure.
void append_uri_text(fmt::memory_buffer& out, std::string_view text);

}  // namespace norvex::sysml::serde::detail
