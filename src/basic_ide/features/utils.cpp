// Position lookups over the syntax tree and the document's node map, and the model-type checks.

#include "basic_ide/features/utils.hpp"

#include <array>
#include <gsl/narrow>

#include "core/contract.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::ide {
namespace {

struct KnownModelType {
  const std::type_info* type;
  std::string_view name;
};

// The model traits of the languages this system builds; a new language adds its row.
const std::array<KnownModelType, 1> known_model_types{{
    {&typeid(sysml::SysMLTraits), "norvex::sysml::SysMLTraits"},
}};

const ReferenceSegment& segment_record(const BasicDocument& document, ReferenceSegmentID id) {
  const ParseResult* parse = document.parse_result();
  const std::optional<const ReferenceSegment*> segment = parse != nullptr && id.raw < parse->segments.size()
                                                             ? std::optional(&parse->segments[id.raw])
                                                             : std::nullopt;
  return *segment.value();
}

}  // namespace

std::string_view model_type_name(const std::type_info& type) noexcept {
  for (const KnownModelType& known : known_model_types)
    if (*known.type == type) return known.name;
  return type.name();
}

SymbolAtCursor symbol_at_cursor(const BasicDocument& document, tree_sitter::TreeCursor& cursor,
                                tree_sitter::Symbol name) {
  const tree_sitter::Node token = cursor.current_node();
  if (token.symbol() != name) return std::nullopt;
  const std::optional<NodeLink> link = document.find_ast_node(token);
  if (link) {
    if (const std::optional<ReferenceSegmentID> id = link->segment_id()) {
      const ReferenceSegment& segment = segment_record(document, *id);
      if (segment.target == nullptr) return std::nullopt;
      return ReferenceAtCursor{segment.target, segment.name, id->raw};
    }
  }
  const std::optional<tree_sitter::FieldId> field = cursor.current_field_id();
  if (!cursor.goto_parent()) return std::nullopt;
  const std::optional<NodeLink> parent = document.find_ast_node(cursor.current_node());
  if (!parent || parent->as_node() == nullptr) return std::nullopt;
  return DeclarationAtCursor{parent->as_node(), field};
}

std::optional<DefinitionLocation> definition_at_cursor(const BasicDocument& document,
                                                       tree_sitter::TreeCursor& cursor,
                                                       DeclarationResolver resolver) {
  const SymbolAtCursor symbol = symbol_at_cursor(document, cursor);
  if (!symbol) return std::nullopt;
  const auto* reference = std::get_if<ReferenceAtCursor>(&*symbol);
  if (reference == nullptr) return std::nullopt;
  std::optional<NameNode> found = resolver(cursor, *reference->target, reference->name);
  if (!found) return std::nullopt;
  const TSPoint start = found->node.start_point();
  const TSPoint end = found->node.end_point();
  return DefinitionLocation{reference->target, std::move(found->document),
                            RangeUtf8{{start.row, start.column}, {end.row, end.column}}};
}

std::optional<tree_sitter::Node> nearest_cst_node(const BasicAstNode& node) {
  for (const BasicAstNode* current = &node; current != nullptr; current = current->parent())
    if (std::optional<CstNode> cst = current->cst_node()) return cst;
  return std::nullopt;
}

tree_sitter::Node first_child_with_symbol(tree_sitter::TreeCursor& cursor, tree_sitter::Symbol symbol) {
  const tree_sitter::Node node = cursor.current_node();
  if (!cursor.goto_first_child()) return node;
  do {
    if (cursor.current_node().symbol() == symbol) return cursor.current_node();
  } while (cursor.goto_next_sibling());
  cursor.goto_parent();
  return node;
}

void cursor_at_position(tree_sitter::TreeCursor& cursor, PositionUtf8 position) {
  const TSPoint point{gsl::narrow<std::uint32_t>(position.line),
                      gsl::narrow<std::uint32_t>(position.character)};
  while (cursor.goto_first_child_for_point(point) >= 0) {
  }
}

std::optional<NameNode> find_name_node(tree_sitter::TreeCursor& cursor, const BasicAstNode& node) {
  const std::optional<tree_sitter::Node> cst = nearest_cst_node(node);
  if (!cst) return std::nullopt;
  cursor.reset(*cst);
  return NameNode{node.document_ref(), first_child_with_symbol(cursor, name_symbol)};
}

namespace detail {

void assert_document_model_type(const BasicDocument& document, const std::type_info& model_type) {
  NORVEX_POSTCONDITION(document.model_type() == model_type, "{} != {}",
                       model_type_name(document.model_type()), model_type_name(model_type));
}

void assert_node_model_type(const BasicAstNode& node, const std::type_info& model_type) {
  assert_document_model_type(*node.document(), model_type);
}

}  // namespace detail

}  // namespace norvex::ide
