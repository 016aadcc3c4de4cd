#pragma once
// The KerML and SysML highlighting configurations: one symbol map per grammar (built on first use, kept
// for the process), the element highlighter that colours names after the model element they declare or
// refer to, and the resolver of the words that are keywords in one place and operators in another.

#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "basic_ide/features/semantic_tokens.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex::sysml::ide {

// The settings both languages share, over the given grammar.
::norvex::ide::SymbolMapBuilder make_symbol_map(const tree_sitter::LanguageRef& language);

std::span<const ::norvex::ide::MappedSymbol> kerml_symbol_map();
std::span<const ::norvex::ide::MappedSymbol> sysml_symbol_map();

::norvex::ide::BasicSemanticHighlighter kerml_semantic_highlighter();
::norvex::ide::BasicSemanticHighlighter sysml_semantic_highlighter();

void highlight_ast_node(::norvex::ide::SemanticHighlight& result, const tree_sitter::Node& leaf,
                        const ::norvex::ide::AstAssociation& association, const BasicAstNode& context);
void resolve_dynamic_keyword(std::optional<::norvex::ide::SemanticHighlight>& result,
                             const tree_sitter::Node& leaf, const BasicAstNode& context);

}  // namespace norvex::sysml::ide
