#include "sysml.ide/semantic_highlighting.hpp"

#include <array>
#include <string_view>

#include "sysml.ide/symbol_kind.hpp"
#include "sysml.model/flag_properties.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.model/types/element.hpp"
#include "sysml.model/types/feature.hpp"
#include "sysml.model/types/membership.hpp"
#include "tree_sitter/languages.hpp"

namespace norvex::sysml::ide {
namespace {

namespace lsp = ::norvex::protocol::lsp;
using ::norvex::ide::AstAssociation;
using ::norvex::ide::BasicSemanticHighlighter;
using ::norvex::ide::highlight;
using ::norvex::ide::MappedSymbol;
using ::norvex::ide::SemanticHighlight;
using ::norvex::ide::SemanticTokenModifiersSet;
using ::norvex::ide::SymbolMapBuilder;
using Modifier = lsp::SemanticTokenModifiers;
using TokenType = lsp::SemanticTokenTypes;

const std::pmr::vector<MappedSymbol>& kerml_map_storage() {
  static const std::pmr::vector<MappedSymbol> map = [] {
    SymbolMapBuilder builder = make_symbol_map(tree_sitter::LanguageRef(tree_sitter_kerml()));
    builder.set_keyword("if", TokenType::Operator, false).set_keyword("else", TokenType::Operator, false);
    return std::move(builder).release();
  }();
  return map;
}

const std::pmr::vector<MappedSymbol>& sysml_map_storage() {
  static const std::pmr::vector<MappedSymbol> map = [] {
    SymbolMapBuilder builder = make_symbol_map(tree_sitter::LanguageRef(tree_sitter_sysml()));
    builder.set("if", MappedSymbol::dynamic(), false).set("else", MappedSymbol::dynamic(), false);
    return std::move(builder).release();
  }();
  return map;
}

const Element& element_of(const BasicAstNode& node) { return static_cast<const Element&>(node); }

bool is_exactly(const Element* element, Types type) {
  return element != nullptr && element->type_id() == type;
}

// A name inside an argument list that names the parameter it binds (`f(x = 1)`).
bool is_named_argument(const Element& context) {
  if (context.type_id() != Types::Redefinition) return false;
  const Element* feature = context.parent_element();
  return is_exactly(feature, Types::Feature) &&
         is_exactly(feature->scoped_owner(), Types::InvocationExpression);
}

// Whether an unresolved name stands where an invocation names what it invokes.
bool is_call_site(const Element& context) {
  const Element* x = &context;
  if (x->type_id() == Types::Membership || x->type_id() == Types::OwningMembership ||
      x->type_id() == Types::FeatureTyping) {
    x = x->parent_element();
    if (x == nullptr) return false;
  }
  if (x->type_id() == Types::Expression) {
    x = x->scoped_owner();
    if (x == nullptr) return false;
  }
  if (x->type_id() == Types::FeatureReferenceExpression) {
    x = x->scoped_owner();
    if (x == nullptr) return false;
    x = x->scoped_owner();
    if (x == nullptr) return false;
  }
  return x->type_id() == Types::InvocationExpression;
}

SemanticHighlight highlight_unresolved(Types expected, const Element& context) {
  if (expected == Types::Namespace)
    return highlight(
        ::norvex::ide::symbol_kind_to_semantic_token_type(symbol_kind_of(Types::Namespace, nullptr)));
  if (is_call_site(context)) return highlight(TokenType::Function);
  if (is_named_argument(context)) return highlight(TokenType::Parameter);
  return highlight(::norvex::ide::symbol_kind_to_semantic_token_type(symbol_kind_of(expected, nullptr)));
}

SemanticHighlight highlight_element(const Element* element, const Element& context) {
  if (element->is(Types::Membership)) {
    if (Element* member = static_cast<const Membership*>(element)->member_element()) element = member;
  }
  const bool is_feature = element->is(Types::Feature);
  const auto* feature = is_feature ? static_cast<const Feature*>(element) : nullptr;
  const ::norvex::ide::SymbolKind kind = is_feature && (is_named_argument(context) || feature->direction())
                                             ? ::norvex::ide::SymbolKind::Parameter
                                             : symbol_kind_of(element->type_id(), element);
  SemanticTokenModifiersSet modifiers;
  const BasicDocument* document = element->document();
  if ((document != nullptr && document->document_tier() == DocumentTier::StandardLibrary) ||
      (element->type_id() == Types::LibraryPackage && is_standard(*element)))
    modifiers.set(Modifier::DefaultLibrary);
  if (element->is(Types::Type) && is_abstract(*element)) modifiers.set(Modifier::Abstract);
  if (is_feature && feature->is_constant()) modifiers.set(Modifier::Readonly);
  if (is_feature && feature->owning_type() == nullptr) modifiers.set(Modifier::Static);
  if (element == &context) modifiers.set(Modifier::Declaration);
  return highlight(::norvex::ide::symbol_kind_to_semantic_token_type(kind), modifiers);
}

}  // namespace

SymbolMapBuilder make_symbol_map(const tree_sitter::LanguageRef& language) {
  static constexpr std::array<SymbolMapBuilder::Pair, 1> operators{
      {{"+-=!*&^%$@/|~?.,", MappedSymbol::keyword(highlight(TokenType::Operator))}}};
  SymbolMapBuilder builder(language, operators, std::pmr::get_default_resource());
  for (std::string_view name : {"and", "or", "xor", "implies", "istype", "hastype", "meta", "as"})
    builder.set_keyword(name, TokenType::Operator, false);
  builder.set_keyword("STRING_VALUE", TokenType::String, true)
      .set_keyword("DECIMAL_VALUE", TokenType::Number, true)
      .set_keyword("REAL_VALUE", TokenType::Number, true)
      .set_keyword("SINGLE_LINE_NOTE", TokenType::Comment, true)
      .set_keyword("MULTILINE_NOTE", TokenType::Comment, true)
      .set_keyword("REGULAR_COMMENT", TokenType::String, true);
  for (std::string_view name : {"null", "true", "false"})
    builder.set_keyword(name, TokenType::Keyword, false);
  builder.set("=>", MappedSymbol::ignored(), false);
  for (std::string_view name : {"metadata", "not", "all", "#", "<", ">"})
    builder.set(name, MappedSymbol::dynamic(), false);
  return builder;
}

std::span<const MappedSymbol> kerml_symbol_map() { return kerml_map_storage(); }
std::span<const MappedSymbol> sysml_symbol_map() { return sysml_map_storage(); }

BasicSemanticHighlighter kerml_semantic_highlighter() {
  return {kerml_symbol_map(), &highlight_ast_node, &resolve_dynamic_keyword,
          static_cast<std::uint8_t>(Types::Namespace)};
}

BasicSemanticHighlighter sysml_semantic_highlighter() {
  return {sysml_symbol_map(), &highlight_ast_node, &resolve_dynamic_keyword,
          static_cast<std::uint8_t>(Types::Namespace)};
}

void highlight_ast_node(SemanticHighlight& result, const tree_sitter::Node& /*leaf*/,
                        const AstAssociation& association, const BasicAstNode& context) {
  const Element& context_element = element_of(context);
  if (const auto* id = std::get_if<std::uint8_t>(&association)) {
    result = highlight_unresolved(static_cast<Types>(*id), context_element);
  } else if (const auto* node = std::get_if<const BasicAstNode*>(&association);
             node != nullptr && *node != nullptr) {
    result = highlight_element(&element_of(**node), context_element);
  }
}

void resolve_dynamic_keyword(std::optional<SemanticHighlight>& result, const tree_sitter::Node& leaf,
                             const BasicAstNode& context) {
  const std::string_view name = leaf.grammar_type();
  if (name.empty()) return;
  const Element& element = element_of(context);
  constexpr std::array<std::string_view, 7> invocation_words{"not", "all", "if", "else", "#", "<", ">"};
  if (std::ranges::find(invocation_words, name) != invocation_words.end() &&
      element.is(Types::InvocationExpression)) {
    result = highlight(TokenType::Operator);
  } else if (name == "metadata" && element.is(Types::MetadataAccessExpression)) {
    result = highlight(TokenType::Operator);
  } else {
    result = highlight(TokenType::Keyword);
  }
}

}  // namespace norvex::sysml::ide
