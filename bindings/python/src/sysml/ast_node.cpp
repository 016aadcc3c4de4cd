// The members of `AstNode`, the base of every model class: the identity hash, the element path as text,
// kind tests and checked casts against Python model classes, `parent`, `document`, `cst_node`, and the
// lazy view of every directly owned element (`owned_elements`).
#include <fmt/format.h>
#include <nanobind/nanobind.h>
#include <nanobind/stl/string_view.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "basic_parser/document_segment.hpp"
#include "basic_parser/node_ref.hpp"
#include "shared/basic_parser/documents.hpp"
#include "shared/cst.hpp"
#include "shared/type_erasure/views.hpp"
#include "sysml.model/element_children.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/types/element.hpp"
#include "sysml/binders.hpp"
#include "sysml/conversion.hpp"
#include "sysml/guards.hpp"
#include "sysml/metaclass_classes.hpp"
#include "sysml/trampolines.hpp"

namespace norvex::py {

namespace {

using PyAstNode = AstNode<sysml::SysMLTraits>;

// A bijection on 64-bit values, so that distinct live nodes never share a hash.
constexpr std::uint64_t mix_address(std::uint64_t x) noexcept {
  constexpr std::uint64_t multiplier = 0xBEA225F9EB34556DULL;
  x ^= x >> 32;
  x *= multiplier;
  x ^= x >> 29;
  x *= multiplier;
  x ^= x >> 32;
  x *= multiplier;
  x ^= x >> 29;
  return x;
}

static_assert(mix_address(0x1) == 511322238924462111ULL);
static_assert(mix_address(0x1000) == 14159385188808319929ULL);

nb::str element_text(const sysml::Element& element) {
  fmt::memory_buffer text;
  fmt::format_to(std::back_inserter(text), "{}", element);
  return nb::str(text.data(), text.size());
}

bool is_kind(const sysml::Element& self, nb::handle cls) {
  return sysml::is_subtype_of(self.type_id(), check_ast_node_type(cls));
}

bool isinstance_tuple(const sysml::Element& self, nb::tuple types) {
  for (nb::handle item : types) {
    // A tuple item that is not a type is the binding library's failed cast.
    if (!nb::isinstance<nb::type_object>(item)) throw std::runtime_error("bad cast");
    if (is_kind(self, item)) return true;
  }
  return false;
}

// The node itself when one class admits it; otherwise nothing, with the kinds that refused it.
bool cast_matches(const sysml::Element& self, nb::handle types, std::string* refused) {
  for (nb::handle item : types) {
    if (!nb::isinstance<nb::type_object>(item)) {
      throw nb::type_error(
          fmt::format("Expected `type` object but received {}", nb::str(item).c_str()).c_str());
    }
    const sysml::Types kind = check_ast_node_type(item);
    if (sysml::is_subtype_of(self.type_id(), kind)) return true;
    if (refused != nullptr) {
      if (!refused->empty()) refused->append(" | ");
      refused->append(sysml::type_name(kind));
    }
  }
  return false;
}

nb::object try_cast(sysml::Element& self, nb::handle types) {
  if (!cast_matches(self, types, nullptr)) return nb::none();
  return element_to_python(NodeRef<sysml::Element>(self));
}

nb::object checked_cast(sysml::Element& self, nb::handle types) {
  std::string refused;
  if (!cast_matches(self, types, &refused)) {
    throw nb::type_error(fmt::format("{} is not {}", sysml::type_name(self.type_id()), refused).c_str());
  }
  return element_to_python(NodeRef<sysml::Element>(self));
}

constexpr const char* try_cast_doc = R"doc(
        Checked cast to ``type``.
        Similar to ``typing.cast(type, self)`` except this returns ``None`` if the cast fails.
      )doc";
constexpr const char* cast_doc = R"doc(
        Checked cast to ``type``.
        Similar to ``typing.cast(type, self)`` except this raises ``TypeError`` if the cast fails.
      )doc";

// Every directly owned element of a node, in the order of its typed child visit.
struct OwnedElements {
  using item_type = NodeRef<sysml::Element>;
  const sysml::Element* owner;

  template <class F>
  void visit(F&& f) const {
    sysml::for_each_child(*owner, [&](sysml::Types type, sysml::Element* child) {
      if (!sysml::is_valid_type_id(type) || child == nullptr) return VisitAction::Continue;
      return f(NodeRef<sysml::Element>(*child)) ? VisitAction::Continue : VisitAction::Stop;
    });
  }
};

struct GetOwnedElements {
  OwnedElements operator()(sysml::Element& owner) const { return {&owner}; }
};

}  // namespace

void bind_ast_node(nb::module_& core, nb::class_<PyAstNode>& cls) {
  cls.def("__str__",
          [](const PyAstNode& self) { return element_text(static_cast<const sysml::Element&>(self)); });
  cls.def(
      "__hash__", [](const PyAstNode& self) { return mix_address(reinterpret_cast<std::uintptr_t>(&self)); },
      R"doc(
        Identity based hash of this node.

        The hash is unique or nearly unique globally because of the bit mixing. It is not stable
        across Python invocations, and erased elements may be reused internally with the same hash.
      )doc");
  // The custom signatures below name `TNode`.
  core.attr("TNode") = make_type_var("TNode", cls);
  cls.def(
      "isinstance",
      [](const sysml::Element& self, nb::type_object type) {
        // Only model classes take this form; anything else is for the tuple form or refused.
        if (!nb::type<sysml::Element>().is_valid() ||
            !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(type.ptr()),
                              reinterpret_cast<PyTypeObject*>(nb::type<sysml::Element>().ptr()))) {
          throw nb::next_overload();
        }
        return is_kind(self, type);
      },
      nb::sig("def isinstance(self, type: type[TNode]) -> typing.TypeGuard[TNode]"),
      "Chainable equivalent to ``isintance(self, type)``");
  cls.def("isinstance", &isinstance_tuple,
          nb::sig("def isinstance(self, type: tuple[type[TNode], ...]) -> typing.TypeGuard[TNode]"),
          "Chainable equivalent to ``isintance(self, type)``");
  cls.def(
      "try_cast", [](sysml::Element& self, nb::tuple types) { return try_cast(self, types); },
      nb::sig("def try_cast(self, type: tuple[type[TNode], ...]) -> TNode | None"), try_cast_doc);
  cls.def(
      "try_cast", [](sysml::Element& self, nb::args types) { return try_cast(self, types); },
      nb::sig("def try_cast(self, *type: type[TNode]) -> TNode | None"), try_cast_doc);
  cls.def(
      "cast", [](sysml::Element& self, nb::tuple types) { return checked_cast(self, types); },
      nb::sig("def cast(self, type: tuple[type[TNode], ...]) -> TNode"));
  cls.def(
      "cast", [](sysml::Element& self, nb::args types) { return checked_cast(self, types); },
      nb::sig("def cast(self, *type: type[TNode]) -> TNode"), cast_doc);
  cls.def_prop_ro(
      "parent",
      [](const sysml::Element& self) -> nb::object {
        sysml::Element* parent = self.parent_element();
        if (parent == nullptr) return nb::none();
        return element_to_python(NodeRef<sysml::Element>(*parent));
      },
      nb::for_getter(nb::sig("def parent(self) -> Element | None")), "The parent node of ``self``.");
  cls.def_prop_ro(
      "document",
      [](const sysml::Element& self) {
        return document_ref_to_python(static_cast<const BasicAstNode&>(self).document_ref());
      },
      nb::for_getter(nb::sig("def document(self) -> Document")),
      R"doc(
        The ``document`` that owns this node.

        All AST nodes are attached to their owning documents, which improves performance and
        ergonomics in certain places at the cost of not being able to move nodes between documents.
        This assumes that the returned document and all of its transitive dependencies will not be
        accessed from other threads, for example because the caller holds locks to all dependent
        (downstream) documents.
      )doc");
  cls.def_prop_ro(
      "cst_node",
      [](const sysml::Element& self) -> nb::object {
        std::optional<tree_sitter::Node> node = self.cst_node();
        if (!node) return nb::none();
        return nb::cast(py::CstNode(*node));
      },
      nb::for_getter(nb::sig("def cst_node(self) -> CstNode | None")),
      R"doc(
        Source `CST <https://en.wikipedia.org/wiki/Parse_tree>`_ node of ``self`` if one exists.

        Only available on nodes parsed from text sources, and only on nodes that were not created
        implicitly to satisfy some constraints.
      )doc");
}

void bind_owned_elements(nb::class_<PyAstNode>& cls) {
  vtables::check_types<sysml::Element, OwnedElements>(
      LazyIteratorTable<sysml::Element, GetOwnedElements>::ops);
  cls.def_prop_ro("owned_elements", &visitable_property_getter<sysml::Element, GetOwnedElements>,
                  nb::for_getter(nb::sig("def owned_elements(self) -> LazyIterator[Element]")),
                  "Returns a view into all elements directly owned by this ``Element``.");
}

void bind_segments_of_nodes() {
  nb::class_<DocumentSegment> segment = nb::borrow<nb::class_<DocumentSegment>>(nb::type<DocumentSegment>());
  segment
      .def_static(
          "from_node", [](const PyAstNode& node) { return DocumentSegment::from_node(node); },
          "Construct ``DocumentSegment`` from the nearest CST node that contains ``node``.")
      .def_static(
          "from_node_field",
          [](const PyAstNode& node, std::string_view field, std::uint32_t index) {
            return DocumentSegment::from_node_field(node, field, index);
          },
          nb::arg("node"), nb::arg("field"), nb::arg("index") = 0,
          R"doc(
        Construct ``DocumentSegment`` from a ``tree-sitter`` field named ``field`` at ``index``.

        The nearest CST segment is returned when ``node`` has no CST child with a matching field.
      )doc")
      .def_static(
          "from_node_symbol",
          [](const PyAstNode& node, std::string_view symbol, std::uint32_t index) {
            return DocumentSegment::from_node_symbol(node, symbol, index);
          },
          nb::arg("node"), nb::arg("symbol"), nb::arg("index") = 0,
          R"doc(
        Construct ``DocumentSegment`` from a ``tree-sitter`` symbol named ``symbol`` at ``index``.

        The nearest CST segment is returned when ``node`` has no CST child with a matching symbol.
      )doc");
}

}  // namespace norvex::py
