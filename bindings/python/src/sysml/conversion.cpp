// Element and document objects: identity through nanobind's registry of live instances, lifetime through
// the keep-alive chain element object -> document object -> `_ControlBlock` -> document reference.
#include "sysml/conversion.hpp"

#include <exception>
#include <typeinfo>

#include "shared/basic_parser/documents.hpp"

namespace norvex::py {

nb::object element_to_python(NodeRef<sysml::Element> element, nb::object parent) {
  sysml::Element* native = element.get();
  if (nb::object existing = nb::find(native); existing.is_valid()) return existing;
  if (!parent.is_valid()) {
    BasicDocument* document = native->document();
    // Elements are only ever made in a document's pools.
    if (document == nullptr) std::terminate();
    parent = document_ref_to_python(static_cast<const BasicAstNode*>(native)->document_ref());
    if (!parent.is_valid()) throw std::bad_cast();
  }
  nb::object result = nb::cast(native, nb::rv_policy::reference_internal, parent);
  if (!result.is_valid()) throw std::bad_cast();
  return result;
}

nb::object find_document_object(const BasicDocument* document) {
  return nb::find(const_cast<BasicDocument*>(document));
}

bool is_document_object(nb::handle object, const BasicDocument* document) {
  BasicDocument* native = nullptr;
  return nb::try_cast<BasicDocument*>(object, native) && native == document;
}

}  // namespace norvex::py
