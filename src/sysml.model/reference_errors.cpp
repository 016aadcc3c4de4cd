#include "sysml.model/reference_errors.hpp"

#include "sysml.model/element_paths.hpp"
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

}  // namespace norvex::sysml

using norvex::sysml::element_path;

fmt::format_context::iterator fmt::formatter<norvex::sysml::UnexpectedElementType>::format(
    const norvex::sysml::UnexpectedElementType& e, fmt::format_context& ctx) const {
  return fmt::format_to(ctx.out(), "Expected {} element but found {} ({})", e.expected, e.found->type_id(),
                        element_path(*e.found));
}

fmt::format_context::iterator fmt::formatter<norvex::sysml::ReferenceAlreadySet>::format(
    const norvex::sysml::ReferenceAlreadySet& e, fmt::format_context& ctx) const {
  return fmt::format_to(ctx.out(), "Cannot set reference to {}, reference is already set to {}",
                        element_path(*e.requested), element_path(*e.current));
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
    return fmt::format_to(ctx.out(), "Cannot reset reference {}, expected {}", element_path(*e.found),
                          element_path(*e.expected));
  }
  return fmt::format_to(ctx.out(), "No matching reference to reset: {}", element_path(*e.expected));
}
