#pragma once
// The texts of names and string literals as the model keeps them: an unrestricted name loses its single
// quotes, a string literal its double quotes, and both have their escape sequences resolved by the
// model's `unescape`. Invalid escapes stay in the text as written and are handed, each once, to a
// callback with the byte offset of their backslash (the caller's base offset plus the backslash's index
// in the unquoted text) and the text after the backslash.

#include <fmt/format.h>

#include <cstddef>
#include <iterator>
#include <memory_resource>
#include <string>
#include <string_view>

#include "core/string_id.hpp"

namespace norvex::sysml {

// A non-owning callback for invalid escapes; an empty one ignores them.
struct InvalidEscapeCb {
  using Report = void (*)(void* context, std::size_t offset, std::string_view rest);
  void* context = nullptr;
  Report report = nullptr;

  void operator()(std::size_t offset, std::string_view rest) const {
    if (report != nullptr) report(context, offset, rest);
  }
};

// Appends the unquoted text to the buffer with its escapes resolved.
void unescape_to(fmt::memory_buffer& out, std::string_view text, InvalidEscapeCb callback,
                 std::size_t offset);

// A basic name as written; an unrestricted name without its quotes and with its escapes resolved. A
// name that opens a quote without closing it is a broken contract (the grammar's tokens never do).
StringID parse_as_identifier(std::string_view name, InvalidEscapeCb callback = {}, std::size_t offset = 0);

// Appends the literal's value: without its double quotes (an opening quote needs a closing one, as for
// names) and with its escapes resolved.
void parse_as_string_to(std::back_insert_iterator<std::pmr::string> out, std::string_view text,
                        InvalidEscapeCb callback = {}, std::size_t offset = 0);

}  // namespace norvex::sysml
