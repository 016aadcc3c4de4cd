#pragma once
// The process-wide placeholder document "memory://placeholders.sysml" and its six placeholder
// elements, which stand in every reference end that is not resolved (yet or any more).
//
// The document is created once, on the first call of any function here, under the thread-safe
// initialisation of function-local statics; afterwards nothing changes it, so every call only reads
// and no lock is taken. The document is never released before process exit, and it records no back
// references: a reference to a placeholder holds one count on it, and nothing here holds the referrer.

#include "basic_parser/node_ref.hpp"
#include "sysml.model/generated/types.hpp"

namespace norvex {
template <class Traits>
class Document;
}  // namespace norvex

namespace norvex::sysml {

struct SysMLTraits;
class Element;

// The placeholder document; the process keeps the owning reference.
Document<SysMLTraits>* placeholder_document();

NodeRef<Element> placeholder_element_reference();
NodeRef<Namespace> placeholder_namespace_reference();
NodeRef<Type> placeholder_type_reference();
NodeRef<Classifier> placeholder_classifier_reference();
NodeRef<Feature> placeholder_feature_reference();
NodeRef<Metaclass> placeholder_metaclass_reference();
NodeRef<Membership> placeholder_membership_reference();
NodeRef<ConjugatedPortDefinition> placeholder_conjugated_port_definition_reference();

// The placeholder for an unresolved reference whose declared target metaclass is `type`: an element of
// that metaclass or of its nearest ancestor among Namespace, Classifier, Feature, Metaclass,
// Membership and ConjugatedPortDefinition.
NodeRef<Element> select_placeholder_reference(Types type);

// Whether the element belongs to the placeholder document (its root included).
bool is_placeholder(const Element& element) noexcept;

}  // namespace norvex::sysml
