#pragma once

// Model elements as Python objects: `element_to_python` (one live object per element, whose keep-alive
// parent is its document's object), the conversions of plain and optional references, and the item
// conversion that lazy views use for elements (one document object looked up per collect call).

#include <fmt/format.h>
#include <nanobind/nanobind.h>

#include <string_view>
#include <type_traits>
#include <utility>

#include "basic_parser/node_ref.hpp"
#include "shared/type_erasure/views.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::py {

namespace nb = nanobind;

// The Python object of `element`: the live one when there is one, else a new non-owning object of the
// class registered for the element's metaclass. `parent`, when given, must be the object of the
// element's document; when empty, the document's object is found or made.
nb::object element_to_python(NodeRef<sysml::Element> element, nb::object parent = nb::object());

template <class T>
nb::object element_to_python(NodeRef<T> element, nb::object parent = nb::object()) {
  return element_to_python(NodeRef<sysml::Element>(*element.get()), std::move(parent));
}

// `None` for an empty reference.
template <class T>
nb::object element_to_python(OptionalNodeRef<T> element) {
  if (!element) return nb::none();
  return element_to_python(NodeRef<sysml::Element>(*element.get()));
}

// The object of a document, or an empty object when the document has none yet; never makes one.
nb::object find_document_object(const BasicDocument* document);

// Whether `object` is the Python object of `document`.
bool is_document_object(nb::handle object, const BasicDocument* document);

// Elements in views convert to their one Python object; `collect` shares one document object for the
// whole call through the slot `block`.
template <class T>
struct ElementItemConversion {
  // A `for_each` callback may edit the model that the view walks.
  static constexpr bool snapshot_for_each = true;

  template <class I>
  static nb::object to_python(I&& item, nb::rv_policy, nb::handle, nb::object& block) {
    sysml::Element* element = &*item;
    const BasicDocument* document = element->document();
    // Elements of another document than the cached one find their own document object.
    nb::object parent;
    if (block.is_valid() && is_document_object(block, document)) parent = block;
    nb::object result = element_to_python(NodeRef<sysml::Element>(*element), std::move(parent));
    if (!block.is_valid()) block = find_document_object(document);
    return result;
  }

  template <class F>
  static bool with_item(nb::handle value, F&& found) {
    sysml::Element* element = nullptr;
    if (!nb::try_cast<sysml::Element*>(value, element) || element == nullptr) return false;
    auto* typed = dynamic_cast<T*>(element);
    if (typed == nullptr) return false;
    std::forward<F>(found)(NodeRef<T>(*typed));
    return true;
  }

  template <class I>
  static void append_text(fmt::memory_buffer& out, const I&, nb::handle converted) {
    const nb::str text = nb::str(converted);
    out.append(std::string_view(text.c_str()));
  }
};

template <class T>
requires std::is_base_of_v<sysml::Element, T>
struct ItemConversion<NodeRef<T>> : ElementItemConversion<T> {
};

// The model's end lists hold plain element pointers.
template <class T>
requires std::is_base_of_v<sysml::Element, T>
struct ItemConversion<T*> : ElementItemConversion<T> {
  template <class F>
  static bool with_item(nb::handle value, F&& found) {
    return ElementItemConversion<T>::with_item(value,
                                               [&](NodeRef<T> item) { std::forward<F>(found)(item.get()); });
  }
};

}  // namespace norvex::py
