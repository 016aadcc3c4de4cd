#pragma once
// The edits of a type's relationship lists that semantic analysis makes: appending a relationship it
// implies (a specialization to a general type, a type featuring) and taking every implied relationship
// out of a list again. Appends go through the run-time checked path of the lists, so a relationship kind
// that the list does not admit is a broken contract; removals release what the list owned.

#include <cstddef>

#include "sysml.model/metaclass.hpp"

namespace norvex::sysml {

class Element;
class Namespace;
class Relationship;
class Type;

// Appends a relationship of `kind` (Specialization or one of its subtypes, or Conjugation) from `type`
// to `general` at the end of the type's heritage and returns it; the relationship is not marked.
Relationship& append_heritage(Type& type, Type& general, Types kind);
// Appends a TypeFeaturing of `type` by `featuring` to the type's type relationships.
Relationship& append_type_featuring(Type& type, Type& featuring);

// Removes the rows whose relationship is implied from the list, in one pass: each removed relationship
// leaves the model (with the element it owns), the kept rows keep their order. Returns the number removed.
std::size_t erase_implied_children(Namespace& ns);
std::size_t erase_implied_heritage(Type& type);
std::size_t erase_implied_type_relationships(Type& type);

}  // namespace norvex::sysml
