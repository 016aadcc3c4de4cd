// `Document.root_node` and the two element iterators of a model document: `nodes(kind)` walks the one pool
// of exactly that metaclass, `all_nodes(kind)` every pool whose metaclass is `kind` or a subtype, in
// ascending metaclass order. Both walk the pools in place, one element per `__next__`.
#include <nanobind/nanobind.h>

#include <utility>

#include "sysml.model/document.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/types/namespace.hpp"
#include "sysml/binders.hpp"
#include "sysml/conversion.hpp"
#include "sysml/guards.hpp"

namespace norvex::py {

namespace {

// The walk over one pool. It holds no reference on the document: the iterator object keeps the
// `Document` object, hence the document, alive.
struct NodeIterator {
  sysml::ArenaItems::iterator position;
  // Set before the first `__next__` and once the walk is over: the position must not move then.
  bool first_or_done = true;
};

// The walk over every admitted pool; the position holds its own reference on the document.
struct AllNodeIterator {
  sysml::TypedElements::iterator position;
  bool first_or_done = true;
};

// Steps to the next element, skipping elements released since the walk passed their slot, and converts
// it; StopIteration at the end, again on every later call.
template <class State, class Deref>
nb::object next_node(State& state, Deref deref) {
  while (true) {
    if (state.first_or_done) {
      state.first_or_done = false;
    } else if (state.position != std::default_sentinel) {
      ++state.position;
    }
    if (state.position == std::default_sentinel) {
      state.first_or_done = true;
      throw nb::stop_iteration();
    }
    sysml::Element* element = deref(state.position);
    if (element->is_alive()) return element_to_python(NodeRef<sysml::Element>(*element));
  }
}

// The iterator classes live in the scope of `Document`, made on the first call that needs them.
template <class State, class Deref>
void ensure_iterator_class(nb::handle scope, const char* name, Deref deref) {
  if (nb::type<State>().is_valid()) return;
  nb::class_<State>(scope, name)
      .def("__iter__", [](nb::handle self) { return nb::borrow(self); })
      .def(
          "__next__", [deref](State& self) { return next_node(self, deref); },
          nb::sig("def __next__(self) -> Element"));
}

SysMLDocument& model_document(nb::handle self) { return nb::cast<SysMLDocument&>(self); }

}  // namespace

void bind_document_nodes(nb::handle document_class) {
  nb::class_<SysMLDocument, BasicDocument> cls =
      nb::borrow<nb::class_<SysMLDocument, BasicDocument>>(document_class);
  cls.def_prop_ro(
      "root_node",
      [](SysMLDocument& self) {
        // Every document made from Python has its root from birth.
        sysml::Namespace* root = self.root();
        if (root == nullptr) throw std::runtime_error("The document has no root namespace");
        return element_to_python(NodeRef<sysml::Element>(*root));
      },
      nb::for_getter(nb::sig("def root_node(self) -> Namespace")), "The root namespace of this document");
  cls.def(
      "nodes",
      [document_class](nb::handle self, nb::type_object kind) {
        const sysml::Types type = check_ast_node_type(kind);
        SysMLDocument& document = model_document(self);
        ensure_iterator_class<NodeIterator>(document_class, "node_iterator",
                                            [](const sysml::ArenaItems::iterator& it) { return *it; });
        return NodeIterator{document.elements_of_type(type).begin()};
      },
      nb::keep_alive<0, 1>(), nb::sig("def nodes(self, kind: type[TElement]) -> typing.Iterable[TElement]"),
      R"doc(
          Returns the iterator to nodes in this documents that are exact instances of
          ``kind``, excluding any subtypes.
        )doc");
  cls.def(
      "all_nodes",
      [document_class](nb::handle self, nb::type_object kind) {
        const sysml::Types type = check_ast_node_type(kind);
        SysMLDocument& document = model_document(self);
        ensure_iterator_class<AllNodeIterator>(
            document_class, "all_node_iterator",
            [](const sysml::TypedElements::iterator& it) { return (*it).second; });
        return AllNodeIterator{document.elements_with_subtypes(type).begin()};
      },
      nb::keep_alive<0, 1>(),
      nb::sig("def all_nodes(self, kind: type[TElement]) -> typing.Iterable[TElement]"),
      R"doc(
          Returns the iterator to all nodes in this document that are instances of
          ``kind``, including all subtypes.
        )doc");
}

}  // namespace norvex::py
