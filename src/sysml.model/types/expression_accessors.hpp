#pragma once
// Derived readers of multiplicity ranges, port conjugations and textual representations.

#include <utility>

namespace norvex::sysml {

class Element;
class Expression;
class MultiplicityRange;
class PortConjugation;
class PortDefinition;
class ConjugatedPortDefinition;
class TextualRepresentation;

// (lower, upper): a `..` operator expression gives its first two input arguments, or (none, the only
// one); any other bound expression is the upper bound alone; no bound expression gives (none, none).
std::pair<Expression*, Expression*> multiplicity_bounds(const MultiplicityRange& range) noexcept;
inline Expression* lower_bound(const MultiplicityRange& range) noexcept {
  return multiplicity_bounds(range).first;
}
inline Expression* upper_bound(const MultiplicityRange& range) noexcept {
  return multiplicity_bounds(range).second;
}

// The conjugation's target when it is a port definition (conjugated or not).
PortDefinition* original_port_definition(const PortConjugation& conjugation) noexcept;
// The conjugation's source when it is a conjugated port definition.
ConjugatedPortDefinition* conjugated_port_definition(const PortConjugation& conjugation) noexcept;

// The element that owns the representation (through its owning relationship), or null.
Element* represented_element(const TextualRepresentation& representation) noexcept;

}  // namespace norvex::sysml
