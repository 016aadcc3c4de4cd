// The syntax-error reports of the source-file builder: missing tokens, error nodes of error nodes, stray
// names close to a keyword, stray tokens, keywords used as names, and unexpected tokens with the list of
// what the grammar would have accepted.

#include <fmt/ranges.h>

#include <vector>

#include "basic_parser/source_file_builder.hpp"
#include "core/abbreviation_match.hpp"

namespace norvex {

namespace {

DiagnosticArgs parsing_error(const DocumentSegment& segment) {
  return DiagnosticArgs{segment, DiagnosticCode(std::string_view("parsing-error")),
                        DiagnosticSeverity::error};
}

bool is_name(const CstNode& node) { return static_cast<std::uint16_t>(node.symbol()) == name_symbol; }

}  // namespace

void SourceFileBuilder::report_missing_node(const CstNode& node, BasicAstNode*, const CstNode&) {
  DiagnosticArgs args = parsing_error(DocumentSegment::from_cst(node));
  if (is_name(node)) {
    report(args, "Expected a token. Did you forget an identifier?");
    return;
  }
  report(args, "Expected a token. Did you forget '{}'?", symbol_name(node).value_or("UNKNOWN"));
}

void SourceFileBuilder::report_error_node(const CstNode& node, BasicAstNode* parent,
                                          const CstNode& iterated) {
  // Only an ERROR node has content to build: the tokens of an UNEXPECTED node mean nothing, and the
  // model builder knows no node of that type.
  if (diagnose_error_node(node, iterated) && node.is_error()) push_child(parent, node, std::nullopt, nullptr);
}

bool SourceFileBuilder::diagnose_error_node(const CstNode& node, const CstNode& iterated) {
  const std::uint32_t count = node.child_count();
  bool only_errors = count > 0;
  for (std::uint32_t i = 0; i < count && only_errors; ++i) only_errors = node.child(i)->is_error();
  if (count == 0 || only_errors) {
    if (count == 0 || node.descendant_count() == 2) {
      report_unexpected_token(node);
    } else {
      for (std::uint32_t i = 0; i < count; ++i) report_unexpected_token(*node.child(i));
    }
    return false;
  }
  if (node.descendant_count() == 2 && is_name(*node.child(0))) {
    report_stray_name(node, iterated);
    return false;
  }
  if (report_stray_tokens(node) || report_syntax_errors(node)) return true;
  // A lexical error inside is reported, with its text, when the content is walked: it is the one
  // report of this error.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (node.child(i)->is_error()) return true;
  }

  BorrowedCursor cursor = borrow_cursor(iterated, nullptr);
  if (seek_next_token(*cursor, node, TokenSearch{iterated, false})) {
    const CstNode token = cursor->current_node();
    report_unexpected(token, token.parse_state());
  } else {
    DiagnosticArgs args = parsing_error(DocumentSegment::from_cst_end(node));
    report_with_expected(args, "Unexpected EOF", node, node.next_parse_state());
  }
  return true;
}

bool SourceFileBuilder::report_stray_name(const CstNode& node, const CstNode& iterated) {
  const CstNode name = *node.child(0);
  BorrowedCursor cursor = borrow_cursor(iterated, nullptr);
  std::optional<CstNode> neighbour;
  std::optional<CstNode> last_found;
  if (seek_previous_token(*cursor, node, TokenSearch{iterated, false})) {
    last_found = cursor->current_node();
    if (is_name(*last_found)) neighbour = last_found;
  }
  if (!neighbour) {
    cursor->reset(iterated);
    if (seek_next_token(*cursor, node, TokenSearch{iterated, false})) {
      last_found = cursor->current_node();
      if (is_name(*last_found)) neighbour = last_found;
    }
  }
  if (neighbour) {
    const auto& keywords = language_->keywords().sequence();
    // A keyword is suggested only when it takes up every character of the name, one wrong one allowed.
    const auto suggest = [&](const CstNode& token) -> std::optional<std::string_view> {
      const std::string_view text = node_text(token);
      if (text.empty()) return std::nullopt;
      const auto best = best_abbreviation_match(text, keywords, 1);
      if (best.match.consumed != text.size()) return std::nullopt;
      return best.candidate;
    };
    if (const auto keyword = suggest(*neighbour)) {
      DiagnosticArgs args = parsing_error(DocumentSegment::from_cst(*neighbour));
      report(args, "Unexpected identifier, did you mean '{}'?", *keyword);
      return true;
    }
    if (const auto keyword = suggest(name)) {
      DiagnosticArgs args = parsing_error(DocumentSegment::from_cst(node));
      report(args, "Unexpected identifier, did you mean '{}'?", *keyword);
      return true;
    }
  }
  const CstNode stop = neighbour ? *neighbour : last_found.value_or(iterated);
  report_unexpected(node.child_count() > 0 ? *node.child(0) : node, stop.next_parse_state());
  return true;
}

void SourceFileBuilder::report_unexpected_token(const CstNode& node) {
  DiagnosticArgs args = parsing_error(DocumentSegment::from_cst(node));
  report(args, "Unexpected token '{}'.", node_text(node));
}

void SourceFileBuilder::report_unexpected(const CstNode& node, tree_sitter::StateId state) {
  const CstNode located = node.child_count() > 0 ? *node.child(0) : node;
  DiagnosticArgs args = parsing_error(DocumentSegment::from_cst(located));
  if (is_name(node)) {
    report_with_expected(args, "Unexpected identifier", node, state);
    return;
  }
  const auto name = node.language().symbol_name(node.symbol());
  report_with_expected(args, fmt::format("Unexpected '{}'", name.value_or("<unknown>")), node, state);
}

void SourceFileBuilder::report_with_expected(DiagnosticArgs& args, std::string_view message,
                                             const CstNode& node, tree_sitter::StateId state) {
  if (static_cast<std::uint16_t>(state) <= 1) {
    report(args, "{}.", message);
    return;
  }
  fmt::memory_buffer expected;
  expected_symbols(expected, node, state);
  report(args, "{}, expected one of {}.", message, std::string_view(expected.data(), expected.size()));
}

void SourceFileBuilder::expected_symbols(fmt::memory_buffer& out, const CstNode& node,
                                         tree_sitter::StateId state) const {
  std::vector<std::string_view> names;
  for (const std::string_view name : lookahead_names(node.language(), state)) {
    if (!name.starts_with('_')) names.push_back(name);
  }
  fmt::format_to(fmt::appender(out), "{}", names);
}

bool SourceFileBuilder::report_stray_tokens(const CstNode& node) {
  BorrowedCursor cursor = borrow_cursor(node, nullptr);
  if (cursor->goto_first_child()) {
    do {
      if (cursor->current_field_id() || cursor->current_node().is_named()) return false;
    } while (cursor->goto_next_sibling());
  }
  cursor->reset(node);
  goto_first_leaf(*cursor);
  const CstNode leaf = cursor->current_node();
  report_unexpected(leaf, leaf.parse_state());
  return true;
}

bool SourceFileBuilder::report_syntax_errors(const CstNode& node) {
  BorrowedCursor cursor = borrow_cursor(node, nullptr);
  if (!cursor->goto_first_child()) return false;
  std::size_t names = 0;
  std::optional<CstNode> token;
  do {
    const CstNode child = cursor->current_node();
    if (is_name(child)) ++names;
    // A lexical error (an ERROR leaf) reports itself with its text when the content is walked.
    if (!cursor->current_field_id() && child.is_named() && !child.is_error() &&
        child.descendant_count() == 1) {
      token = child;
      break;
    }
  } while (cursor->goto_next_sibling());
  if (!token) return false;

  std::optional<CstNode> previous;
  while (cursor->goto_previous_sibling()) {
    if (!cursor->current_node().is_extra()) {
      previous = cursor->current_node();
      break;
    }
  }
  if (previous && is_name(*previous) && language_->is_keyword(node_text(*previous))) {
    DiagnosticArgs args = parsing_error(DocumentSegment::from_cst(*previous));
    report(args, "Unexpected keyword '{}', expected identifier.", node_text(*previous));
    return true;
  }
  if (names == 1 && is_name(*token) && token->end_byte() == node.end_byte()) return false;
  report_unexpected(*token, previous ? previous->next_parse_state() : token->parse_state());
  return true;
}

}  // namespace norvex
