#pragma once
// isAbstract and isSufficient of types (the flag fields abstract and sufficient), and the imported
// namespace of a namespace import.

#include "sysml.model/types/element.hpp"

namespace norvex::sysml {

class Namespace;

// The abstract bit, or else the variation bit of variation definitions and usages.
bool is_abstract(const Element& type) noexcept;
bool is_abstract_explicitly(const Element& type) noexcept;
// Writes the abstract bit only.
void set_is_abstract(Element& type, bool value) noexcept;
// Connection, allocation and interface definitions are always sufficient; other types read their bit.
bool is_sufficient(const Element& type) noexcept;
bool is_sufficient_explicitly(const Element& type) noexcept;
void set_is_sufficient(Element& type, bool value) noexcept;

// The target of a namespace import (or expose) when it is a namespace, else null.
Namespace* imported_namespace(const Element& namespace_import) noexcept;

}  // namespace norvex::sysml
