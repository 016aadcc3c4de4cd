#include "sysml.model/reference_errors.hpp"

#include <string>
#include <vector>

#include "sysml.model/generated/class/element.hpp"

namespace norvex::sysml {

std::string_view relationship_end_name(RelationshipEnd end) noexcept {
  switch (end) {
    case RelationshipEnd::Source:
      return "source";
    case RelationshipEnd::Target:
      return "target";
  }
  return "unknown";
}

namespace detail {

std::string element_text(const Element& element) {
  // The names of the element and of the elements that own it, outermost first; relationships and
  // unnamed owners are left out, an unnamed element itself is named by its metaclass.
  std::vector<std::string_view> segments;
  auto own = element.name();
  std::string unnamed;
  if (own) {
    segments.push_back(own->view());
  } else {
    unnamed = fmt::format("<{}>", element.type_id());
    segments.push_back(unnamed);
  }
  std::vector<std::optional<StringID>> held;
  for (const Element* owner = element.parent_element(); owner != nullptr; owner = owner->parent_element()) {
    if (owner->is(Types::Relationship)) continue;
    if (auto name = owner->name()) {
      held.push_back(name);
      segments.push_back(held.back()->view());
    }
  }
  std::string text;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    if (!text.empty()) text += "::";
    text += *it;
  }
  return text;
}

}  // namespace detail

}  // namespace norvex::sysml

using norvex::sysml::detail::element_text;

fmt::format_context::iterator fmt::formatter<norvex::sysml::UnexpectedElementType>::format(
    const norvex::sysml::UnexpectedElementType& e, fmt::format_context& ctx) const {
  return fmt::format_to(ctx.out(), "Expected {} element but found {} ({})", e.expected, e.found->type_id(),
                        element_text(*e.found));
}

fmt::format_context::iterator fmt::formatter<norvex::sysml::ReferenceAlreadySet>::format(
    const norvex::sysml::ReferenceAlreadySet& e, fmt::format_context& ctx) const {
  return fmt::format_to(ctx.out(), "Cannot set reference to {}, reference is already set to {}",
                        element_text(*e.requested), element_text(*e.current));
}

fmt::format_context::iterator fmt::formatter<norvex::sysml::ReferenceError>::format(
    const norvex::sysml::ReferenceError& e, fmt::format_context& ctx) const {
  return std::visit([&](const auto& alternative) { return fmt::format_to(ctx.out(), "{}", alternative); }, e);
}

fmt::format_context::iterator fmt::formatter<norvex::sysml::NotChainableError>::format(
    const norvex::sysml::NotChainableError& e, fmt::format_context& ctx) const {
  return fmt::format_to(ctx.out(), "{}::{} cannot be chained", e.relationship,
                        norvex::sysml::relationship_end_name(e.end));
}

fmt::format_context::iterator fmt::formatter<norvex::sysml::UnexpectedDifferentReference>::format(
    const norvex::sysml::UnexpectedDifferentReference& e, fmt::format_context& ctx) const {
  if (e.found) {
    return fmt::format_to(ctx.out(), "Cannot reset reference {}, expected {}", element_text(*e.found),
                          element_text(*e.expected));
  }
  return fmt::format_to(ctx.out(), "No matching reference to reset: {}", element_text(*e.expected));
}
