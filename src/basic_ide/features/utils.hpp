#pragma once
// Position lookups shared by hover, definition, rename and references: the name token under a cursor
// and whether it declares an element or refers to one (`SymbolAtCursor`), the declaration a reference
// leads to, the name token of a declaration, and the model-type checks that the language features run
// before they treat a document as their own. They read the syntax tree and the document's map from
// syntax nodes to what was built from them; callers hold the document's shared lock.

#include <cstdint>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <variant>

#include "basic_parser/document.hpp"
#include "core/intrusive_refcount.hpp"
#include "core/protocol_types.hpp"
#include "core/string_id.hpp"
#include "fs/function_ref.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex::ide {

// The name token: grammar symbol 1 in both the KerML and the SysML grammar.
inline constexpr tree_sitter::Symbol name_symbol{1};

// The name token declares the element built from its parent node.
struct DeclarationAtCursor {
  const BasicAstNode* element = nullptr;
  // The field under which the name hangs in its parent.
  std::optional<tree_sitter::FieldId> field;
  friend bool operator==(const DeclarationAtCursor&, const DeclarationAtCursor&) = default;
};

// The name token is a resolved segment of a reference.
struct ReferenceAtCursor {
  const BasicAstNode* target = nullptr;
  // The name written in the segment.
  StringID name;
  std::uint32_t segment = 0;
  friend bool operator==(const ReferenceAtCursor&, const ReferenceAtCursor&) = default;
};

using SymbolAtCursor = std::optional<std::variant<DeclarationAtCursor, ReferenceAtCursor>>;

// A syntax node with a counted reference on the document whose tree holds it.
struct NameNode {
  Ref<BasicDocument> document;
  tree_sitter::Node node;
};

// Where a reference's target is declared: the target, its document and the range of its name node.
struct DefinitionLocation {
  const BasicAstNode* target = nullptr;
  Ref<BasicDocument> document;
  RangeUtf8 range;
};

// Turns the target of a reference into the node to show, given the name the reference used.
using DeclarationResolver =
    fs::FunctionRef<std::optional<NameNode>(tree_sitter::TreeCursor&, const BasicAstNode&, const StringID&)>;

// What the name token under the cursor declares or refers to; empty off a name, on an unresolved
// segment, or on a name whose parent built nothing. May leave the cursor on the token's parent.
// A segment id without a segment record throws std::bad_optional_access.
SymbolAtCursor symbol_at_cursor(const BasicDocument& document, tree_sitter::TreeCursor& cursor,
                                tree_sitter::Symbol name = name_symbol);

// The declaration that the reference under the cursor leads to; empty for a declaration, off a name, or
// when the resolver finds no node.
std::optional<DefinitionLocation> definition_at_cursor(const BasicDocument& document,
                                                       tree_sitter::TreeCursor& cursor,
                                                       DeclarationResolver resolver);

// Calls `f` with the element of the symbol under the cursor (the declared element or the reference's
// target) and returns its answer; empty when there is no symbol.
template <class F>
auto with_symbol_at_cursor(const BasicDocument& document, tree_sitter::TreeCursor& cursor, F&& f)
    -> decltype(f(std::declval<const BasicAstNode&>())) {
  const SymbolAtCursor symbol = symbol_at_cursor(document, cursor);
  if (!symbol) return {};
  const BasicAstNode* element = std::visit(
      [](const auto& found) -> const BasicAstNode* {
        if constexpr (std::is_same_v<std::decay_t<decltype(found)>, DeclarationAtCursor>) {
          return found.element;
        } else {
          return found.target;
        }
      },
      *symbol);
  return f(*element);
}

// The syntax node of the node or of its nearest ancestor that has one.
std::optional<tree_sitter::Node> nearest_cst_node(const BasicAstNode& node);

// The first direct child of the cursor's node with the symbol (the cursor is left on it); otherwise the
// cursor goes back to the node, which is returned.
tree_sitter::Node first_child_with_symbol(tree_sitter::TreeCursor& cursor, tree_sitter::Symbol symbol);

// The first name-token child of the nearest syntax node up from `node`, or that syntax node itself when
// it has none; empty when no node up the parents has a syntax node.
std::optional<NameNode> find_name_node(tree_sitter::TreeCursor& cursor, const BasicAstNode& node);

// Moves the cursor down from its node to the innermost node that extends past the position. A line or
// character of 2^32 or more throws gsl::narrowing_error.
void cursor_at_position(tree_sitter::TreeCursor& cursor, PositionUtf8 position);

// The display name of a model traits type, from the table of the model types this system knows; the
// type's own `name()` for any other.
std::string_view model_type_name(const std::type_info& type) noexcept;

namespace detail {

// A document (or the document of a node) of another model type is a broken contract.
void assert_document_model_type(const BasicDocument& document, const std::type_info& model_type);
void assert_node_model_type(const BasicAstNode& node, const std::type_info& model_type);

}  // namespace detail

}  // namespace norvex::ide
