#pragma once
// The IDE symbol kind of a KerML/SysML element: `symbol_kind_of`, a table read over the metaclass id
// (generated from the `symbol_kind` column of the model's catalogue) plus the two rules that look at the
// element itself (features and callables). Pure: reads the element's flags, owner and owning relationship.

#include "basic_ide/features/symbol_kind.hpp"
#include "sysml.model/generated/types.hpp"

namespace norvex::sysml {
class Element;
}  // namespace norvex::sysml

namespace norvex::sysml::ide {

// `element` may be null, except for the metaclasses of the callable rule (expressions and the usages that
// are callables), where a null element is a broken contract. When given, `id` is the element's own id.
::norvex::ide::SymbolKind symbol_kind_of(Types id, const Element* element);

}  // namespace norvex::sysml::ide
