#include "sysml.model/types/comment.hpp"

#include "sysml.model/document.hpp"

namespace norvex::sysml {

Comment::Comment(GeneratedDocument& document, Types kind) noexcept
    : AnnotatingElement{document, kind},
      body_{document.memory_resource()},
      locale_{document.memory_resource()} {}

std::optional<std::string_view> Comment::locale() const noexcept {
  if (locale_.empty()) return std::nullopt;
  return std::string_view{locale_};
}

void Comment::set_locale(std::optional<std::string_view> locale) {
  if (locale) {
    locale_.assign(*locale);
  } else {
    locale_.clear();
  }
}

namespace {

// Interned once per process; a failed first attempt is retried by the next creation.
const StringID& plaintext() {
  static const StringID name{"plaintext"};
  return name;
}

}  // namespace

TextualRepresentation::TextualRepresentation(GeneratedDocument& document, Types kind)
    : AnnotatingElement{document, kind}, language_{plaintext()}, body_{document.memory_resource()} {}

}  // namespace norvex::sysml
