#pragma once
// Reference scopes: for every kind of element that carries a reference, the namespace where resolving
// it starts, whether resolution stays among that namespace's members, and the next scope outward.
// The linker, the printer, completion and validation resolve names from these scopes.

#include <cstdint>

namespace norvex {
class BasicDocument;
}

namespace norvex::sysml {

class Element;
class Namespace;

struct ReferenceScope {
  const Namespace* scope = nullptr;
  // Resolution looks only at the visible members of `scope` and never walks outward.
  bool members_only = false;
  // The tag of the result typing the scope was taken from; 0 otherwise.
  std::uint8_t typing_tag = 0;

  // A scope is given when it names a namespace or restricts resolution to members.
  bool is_given() const noexcept { return scope != nullptr || members_only; }
  friend bool operator==(const ReferenceScope&, const ReferenceScope&) = default;
};

// The first namespace above the element on its scoped-owner chain.
const Namespace* enclosing_namespace(const Element& element) noexcept;
// Whether resolving in the namespace looks only at its members: instantiation expressions and the
// result parameter of a constructor expression.
bool opens_arguments(const Namespace& ns) noexcept;

ReferenceScope element_scope(const Element& element);
ReferenceScope result_typing_scope(const Element& element);
// The scope of the reference that the element carries, for the printer, completion and validation.
ReferenceScope reference_scope(const Element& element);
// The same for the linker, which resolves the source of a transition usage from outside it.
ReferenceScope linker_reference_scope(const Element& element);
// The scope where resolution continues after the given scope element.
const Namespace* outer_reference_scope(const Element& element);
// The innermost scope at a text position of a parsed document: walking from the syntax node at the byte
// offset to the root, the first node built into an element gives it (the element when it is a namespace,
// else its outer scope when it has one). Null without a syntax tree or when nothing on the way has one.
const Namespace* reference_scope_at(const BasicDocument& document, std::uint32_t byte_offset);

}  // namespace norvex::sysml
