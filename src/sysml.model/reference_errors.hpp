#pragma once
// The results of applying and resetting references: small error records, never exceptions, and the
// one message text each of them formats to ("{}"), naming elements by their message form. Element
// fields are non-owning.

#include <fmt/format.h>

#include <variant>

#include "basic_parser/node_ref.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/references.hpp"

namespace norvex::sysml {

class Element;

// A reference whose target is of a metaclass the end does not admit; `found` is never null.
struct UnexpectedElementType {
  Types expected;
  NodeRef<Element> found;
};

// A reference end that already holds another element.
struct ReferenceAlreadySet {
  NodeRef<Element> current;
  NodeRef<Element> requested;
};

using ReferenceError = std::variant<UnexpectedElementType, ReferenceAlreadySet>;

// A feature chain applied to a relationship end that cannot hold one.
struct NotChainableError {
  Types relationship;
  RelationshipEnd end;
};

// A reset of an end that does not refer to the expected element; `found` is null when the end holds none.
struct UnexpectedDifferentReference {
  OptionalNodeRef<Element> found;
  NodeRef<Element> expected;
};

// "source", "target", or "unknown" for any other value.
std::string_view relationship_end_name(RelationshipEnd end) noexcept;

}  // namespace norvex::sysml

template <>
struct fmt::formatter<norvex::sysml::UnexpectedElementType> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const norvex::sysml::UnexpectedElementType& e,
                                       fmt::format_context& ctx) const;
};

template <>
struct fmt::formatter<norvex::sysml::ReferenceAlreadySet> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const norvex::sysml::ReferenceAlreadySet& e,
                                       fmt::format_context& ctx) const;
};

template <>
struct fmt::formatter<norvex::sysml::ReferenceError> : fmt::formatter<std::string_view> {
  // Throws std::bad_variant_access for a valueless error.
  fmt::format_context::iterator format(const norvex::sysml::ReferenceError& e,
                                       fmt::format_context& ctx) const;
};

template <>
struct fmt::formatter<norvex::sysml::NotChainableError> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const norvex::sysml::NotChainableError& e,
                                       fmt::format_context& ctx) const;
};

template <>
struct fmt::formatter<norvex::sysml::UnexpectedDifferentReference> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const norvex::sysml::UnexpectedDifferentReference& e,
                                       fmt::format_context& ctx) const;
};
