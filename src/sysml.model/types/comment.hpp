#pragma once
// Comment (and Documentation, which adds nothing) and TextualRepresentation: annotating elements with
// a text body. Their strings allocate from the owning document's memory resource; an empty locale
// means the comment has none.

#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>

#include "sysml.model/generated/class/annotating_element.hpp"

namespace norvex::sysml {

class Comment : public AnnotatingElement {
 public:
  Comment(GeneratedDocument& document, Types kind) noexcept;

  std::string_view body() const noexcept { return body_; }
  void set_body(std::string_view body) { body_.assign(body); }
  std::optional<std::string_view> locale() const noexcept;
  void set_locale(std::optional<std::string_view> locale);

 private:
  std::pmr::string body_;
  std::pmr::string locale_;
};

class TextualRepresentation final : public AnnotatingElement {
 public:
  TextualRepresentation(GeneratedDocument& document, Types kind);

  const StringID& language() const noexcept { return language_; }
  void set_language(StringID language) noexcept { language_ = std::move(language); }
  std::string_view body() const noexcept { return body_; }
  void set_body(std::string_view body) { body_.assign(body); }

 private:
  StringID language_;
  std::pmr::string body_;
};

}  // namespace norvex::sysml
