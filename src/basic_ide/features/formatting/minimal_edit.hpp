#pragma once
// `minimize_text_edit`: shrinks a replacement of a text document's range to the part that really
// changes, by cutting what the old and the new text share at both ends, never inside a line break.

#include <fmt/format.h>

#include <memory_resource>
#include <string>
#include <string_view>

#include "core/protocol_types.hpp"
#include "core/record_format.hpp"

namespace norvex {
class TextDocument;
}

namespace norvex::ide {

// The single edit of a formatting request; its new text lives on the request's memory resource.
using TextEdit = protocol::TextEdit;

// The kept part of the new text (a part of the given view) and the range it replaces.
struct MinimalEdit {
  std::string_view new_text;
  RangeUtf8 range;
};

// The document must be the one the range refers to, at the version the edit was made for, read under its
// lock. `std::out_of_range` when the range starts beyond the end of the text.
MinimalEdit minimize_text_edit(std::string_view new_text, const RangeUtf8& range,
                               const TextDocument& document);
// The same, reusing the new text's storage for the kept part.
TextEdit minimize_text_edit(TextEdit edit, const TextDocument& document);
std::string minimize_text_edit(std::string new_text, RangeUtf8& range, const TextDocument& document);

}  // namespace norvex::ide

template <>
struct fmt::formatter<norvex::protocol::TextEdit>
    : norvex::detail::RecordFormatterBase<norvex::protocol::TextEdit> {
  static void fields(norvex::detail::RecordFormatter& out, const norvex::protocol::TextEdit& edit) {
    out.field("{:?}", "new_text", std::string_view(edit.new_text));
    out.field("{}", "range", out.nested(edit.range));
  }
};
