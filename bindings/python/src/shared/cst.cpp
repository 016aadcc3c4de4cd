// `Symbol`, `FieldId`, `StateId` and `CstNode`.
#include "shared/cst.hpp"

#include <fmt/format.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "binders.hpp"
#include "casters/strings.hpp"
#include "core/protocol_types.hpp"
#include "shared/operators.hpp"

namespace norvex::py {

CstNode::CstNode(const tree_sitter::Node& node)
    : tree_(std::make_shared<const tree_sitter::Tree>(node.raw().tree)), node_(node), origin_id_(node.id()) {
  const TSNode origin_root = ts_tree_root_node(node.raw().tree);
  const bool is_root = node.raw().id == origin_root.id;
  // The first child lives in the root's own allocation, which the copy keeps alive.
  tree_key_ = ts_node_child_count(origin_root) != 0
                  ? reinterpret_cast<std::uintptr_t>(ts_node_child(origin_root, 0).id)
                  : reinterpret_cast<std::uintptr_t>(tree_->get());
  // No node below the root has id 0.
  node_key_ = is_root ? 0 : origin_id_;
  // Nodes below the root point into subtrees that the copy shares; the root node points into the
  // tree object itself, so it moves to the copy's root.
  TSNode rebased = node.raw();
  if (is_root) rebased.id = ts_tree_root_node(tree_->get()).id;
  rebased.tree = tree_->get();
  node_ = tree_sitter::Node(rebased);
}

namespace {

// FNV-1a over the id's two bytes, low byte first.
std::uint64_t fnv1a(std::uint16_t value) noexcept {
  std::uint64_t hash = 14695981039346656037ull;
  for (const std::uint16_t byte : {std::uint16_t(value & 0xff), std::uint16_t(value >> 8)}) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

template <class Id>
void bind_cst_id(nb::module_& core, const char* name, const char* doc, const char* cpp_name,
                 const char* text) {
  using Wrapped = CstId<Id>;
  const auto value = [](const Wrapped& self) { return static_cast<std::uint16_t>(self.value); };
  nb::class_<Wrapped> cls(core, name, doc);
  cls.def("__init__", [](Wrapped* self, std::uint16_t id) { new (self) Wrapped{static_cast<Id>(id)}; })
      .def("__int__", value)
      .def("__index__", value)
      .def("__str__",
           [text](const Wrapped& self) { return fmt::format(fmt::runtime(text), std::uint16_t(self.value)); })
      .def("__hash__", [](const Wrapped& self) { return fnv1a(static_cast<std::uint16_t>(self.value)); });
  def_ordering(cls);
  cls.attr("__cpp_name__") = cpp_name;
}

PositionUtf8 point(const TSPoint& point) { return {point.row, point.column}; }

template <class F>
auto on_node(F f) {
  return [f](const CstNode& self) { return f(self.node()); };
}

}  // namespace

void bind_cst(nb::module_& core) {
  bind_cst_id<tree_sitter::Symbol>(core, "Symbol", "Strongly typed CST symbol id", "tree_sitter::Symbol",
                                   "Symbol({})");
  bind_cst_id<tree_sitter::FieldId>(core, "FieldId", "Strongly typed CST field id", "tree_sitter::FieldId",
                                    "Field({})");
  bind_cst_id<tree_sitter::StateId>(core, "StateId", "Strongly typed CST state id", "tree_sitter::StateId",
                                    "State({})");

  using tree_sitter::Node;
  using Symbol = CstId<tree_sitter::Symbol>;
  using StateId = CstId<tree_sitter::StateId>;
  nb::class_<CstNode> node(core, "CstNode", "A `CST <https://en.wikipedia.org/wiki/Parse_tree>`_ node.");
  node.def_prop_ro(
          "id", [](const CstNode& self) { return std::uint64_t(self.id()); }, R"doc(
    Get a numeric id for this node that is unique.

    Within a given syntax tree, no two nodes have the same id. However, if a new tree is created
    based on an older tree, and a node from the old tree is reused in the process, then that node
    will have the same id in both trees. A node not marked as having changes is not necessarily
    reused, but a node marked as having changes in the old tree is never reused.
    )doc")
      .def_prop_ro("type", on_node([](const Node& n) { return std::string(n.type()); }),
                   "Get the node's type as a string.")
      .def_prop_ro("symbol", on_node([](const Node& n) { return Symbol{n.symbol()}; }),
                   "Get the node's type as a numerical id.")
      .def_prop_ro(
          "grammar_type", on_node([](const Node& n) { return std::string(n.grammar_type()); }),
          "Get the node's type as it appears in the grammar ignoring aliases as a null-terminated string.")
      .def_prop_ro("grammar_symbol", on_node([](const Node& n) { return Symbol{n.grammar_symbol()}; }),
                   "Get the node's type as a numerical id as it appears in the grammar ignoring aliases.")
      .def_prop_ro("start_byte", on_node([](const Node& n) { return n.start_byte(); }),
                   "Get the node's start byte.")
      .def_prop_ro("start_point", on_node([](const Node& n) { return point(n.start_point()); }),
                   "Get the node's start position in terms of rows and columns (Utf-8 based).")
      .def_prop_ro("end_byte", on_node([](const Node& n) { return n.end_byte(); }),
                   "Get the node's end byte.")
      .def_prop_ro("end_point", on_node([](const Node& n) { return point(n.end_point()); }),
                   "Get the node's end position in terms of rows and columns (Utf-8 based).")
      .def_prop_ro("string", on_node([](const Node& n) {
                     const auto text = n.string();
                     return std::string(text.data(), text.size());
                   }),
                   "Get an S-expression representing the node as a string.")
      .def_prop_ro("is_named", on_node([](const Node& n) { return n.is_named(); }), R"doc(
    Check if the node is *named*.

    Named nodes correspond to named rules in the grammar, whereas *anonymous* nodes correspond to
    string literals in the grammar.
    )doc")
      .def_prop_ro("is_missing", on_node([](const Node& n) { return n.is_missing(); }), R"doc(
    Check if the node is *missing*.

    Missing nodes are inserted by the parser in order to recover from certain kinds of syntax
    errors.
    )doc")
      .def_prop_ro("is_extra", on_node([](const Node& n) { return n.is_extra(); }), R"doc(
    Check if the node is *extra*.

    Extra nodes represent things like comments, which are not required by the grammar, but can
    appear anywhere.
    )doc")
      .def_prop_ro("has_changes", on_node([](const Node& n) { return n.has_changes(); }),
                   "Check if a syntax node has been edited.")
      .def_prop_ro("has_error", on_node([](const Node& n) { return n.has_error(); }),
                   "Check if the node is a syntax error or contains any syntax errors.")
      .def_prop_ro("is_error", on_node([](const Node& n) { return n.is_error(); }),
                   "Check if the node is a syntax error.")
      .def_prop_ro("parse_state", on_node([](const Node& n) { return StateId{n.parse_state()}; }),
                   "Get this node's parse state.")
      .def_prop_ro("next_parse_state", on_node([](const Node& n) { return StateId{n.next_parse_state()}; }),
                   "Get the parse state after this node.")
      .def_prop_ro("child_count", on_node([](const Node& n) { return n.child_count(); }),
                   "Get the node's number of children.")
      .def_prop_ro("named_child_count", on_node([](const Node& n) { return n.named_child_count(); }),
                   "Get the node's number of *named* children.")
      .def_prop_ro("descendant_count", on_node([](const Node& n) { return n.descendant_count(); }),
                   "Get the node's number of descendants, including one for the node itself.")
      .def(
          "field_name_for_child",
          [](const CstNode& self, std::uint32_t index) -> std::optional<std::string> {
            const auto name = self.node().field_name_for_child(index);
            if (!name) return std::nullopt;
            return std::string(*name);
          },
          R"doc(
    Get the field name for node's child at the given index, where zero represents the first child.

    Returns ``None`` if no field is found.
    )doc")
      .def(
          "text",
          [](const CstNode& self, std::string_view source) { return decode_utf8(self.node().text(source)); },
          R"doc(
    Get the node's source text.

    The source text must be given explicitly, as the syntax tree does not store it.
    )doc");
  def_ordering(node);
  node.attr("__cpp_name__") = "tree_sitter::Node";
}

}  // namespace norvex::py
