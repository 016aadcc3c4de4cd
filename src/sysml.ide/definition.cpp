// Choosing the name token of a declaration.

#include "sysml.ide/definition.hpp"

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/metaclass.hpp"

namespace norvex::sysml::ide {

std::optional<::norvex::ide::NameNode> declaration_name_node(tree_sitter::TreeCursor& cursor,
                                                             const BasicAstNode& node, const StringID* name) {
  const auto* element = &static_cast<const Element&>(node);
  if (element->is(Types::OwningMembership)) {
    if (const Element* member = static_cast<const Membership*>(element)->member_element()) element = member;
  }
  const std::optional<tree_sitter::Node> cst = ::norvex::ide::nearest_cst_node(*element);
  if (!cst) return std::nullopt;
  cursor.reset(*cst);
  ::norvex::ide::NameNode result{node.document_ref(), *cst};
  if (!cursor.goto_first_child()) return result;
  const std::optional<StringID> short_name = element->short_name();
  const bool by_short_name = name != nullptr && short_name && *short_name == *name;
  do {
    const tree_sitter::Node child = cursor.current_node();
    if (child.symbol() != ::norvex::ide::name_symbol) continue;
    result.node = child;
    if (by_short_name || cursor.current_field_name() == "declaredName") break;
  } while (cursor.goto_next_sibling());
  return result;
}

}  // namespace norvex::sysml::ide
