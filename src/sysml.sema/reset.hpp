#pragma once
// Undoing semantic analysis: `reset_element` takes one element back to its built form (no implied
// relationship in its lists, the redefined-names table empty, cached values dropped, names it did not
// declare emptied, state `none`); `invalidate_document` does that for every element of a document,
// puts every resolved reference back to the placeholder of its expected kind, forgets the segment
// results and leaves the document in the build state `Indexed`, ready to be analysed again.

#include "fs/function_ref.hpp"
#include "sysml.model/document.hpp"

namespace norvex::sysml {
class Element;
class Relationship;
struct UnexpectedDifferentReference;
}  // namespace norvex::sysml

namespace norvex::sysml::sema {

void reset_element(Element& element);

// Called for each reference whose reset found a different element than the one it had applied.
using ReferenceResetHandler = fs::FunctionRef<void(Relationship&, const UnexpectedDifferentReference&)>;

void invalidate_document(SysMLDocument& document, ReferenceResetHandler handler);

}  // namespace norvex::sysml::sema
