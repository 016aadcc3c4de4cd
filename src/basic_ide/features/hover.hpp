#pragma once
// The language-level hover result: the text shown and, optionally, the source range to highlight. The
// protocol's record of the same name is built from it at the provider boundary.

#include <optional>

#include "core/protocol_types.hpp"
#include "protocol.lsp/records.hpp"

namespace norvex::ide {

struct Hover {
  ::norvex::protocol::lsp::MarkupContent contents;
  std::optional<RangeUtf8> range;
};

}  // namespace norvex::ide
