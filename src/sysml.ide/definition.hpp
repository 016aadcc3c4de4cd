#pragma once
// Go-to-definition for KerML and SysML: the syntax node to show for an element that a reference leads
// to, its declared name, or its short name when the reference used that. Also serves find-references
// and rename. Takes no lock; the caller keeps the element's syntax tree alive.

#include <optional>

#include "basic_ide/features/utils.hpp"

namespace norvex::sysml::ide {

// Works on the member of an owning membership; the node of the element or of its nearest ancestor with
// one, narrowed to its name token. Empty when no node up the parents has a syntax node.
std::optional<::norvex::ide::NameNode> declaration_name_node(tree_sitter::TreeCursor& cursor,
                                                             const BasicAstNode& element,
                                                             const StringID* name);

}  // namespace norvex::sysml::ide
