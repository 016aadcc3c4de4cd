#pragma once
// Element acceptance: when an element's object and every object nested in it are read, its collected child
// records become model structure. The element's metaclass chooses the applier: relationships record the
// element they relate in their frame (their owner attaches both later), namespaces and types place each
// child in the role the textual notation gives it (prefix metadata, heritage, multiplicity, feature value,
// result, namespace body ...), comments take their owned annotations. References still unresolved are
// attached as placeholders, and their pending reference remembers the slot and position for `link`.
// Every refusal is a message against the element; the offending child is skipped and the walk goes on.

#include <span>

#include "sysml.serde/deserializer.hpp"

namespace norvex::sysml::serde {

// Applies the child records of the element of the accepter's top frame.
void accept_element(DeserializationAccepter& accepter, Element& element,
                    std::span<const ChildRecord> children);

// Plugs `accept_element` into the accepter's accept hook.
void install_acceptance(DeserializationAccepter& accepter) noexcept;

}  // namespace norvex::sysml::serde
