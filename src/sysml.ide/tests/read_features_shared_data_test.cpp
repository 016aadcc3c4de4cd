// Definition, hover and folding over every model of the shared data, built with the standard library:
// each resolved reference segment whose target is declared with a name leads to that declaration's name
// token, hovering there describes the target, and folding ranges are well formed and properly nested.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "basic_ide/features/folding_ranges.hpp"
#include "ide_fixture.hpp"
#include "sysml.ide/definition.hpp"
#include "sysml.ide/hover.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.parser/util/strings.hpp"

namespace norvex::sysml::ide {
namespace {

namespace lsp = protocol::lsp;

bool is_model(const BasicDocument& document) { return document.document_tier() == DocumentTier::Project; }

// The element whose declaration a reference to `target` shows.
const Element& shown(const Element& target) {
  if (target.is(Types::OwningMembership))
    if (const Element* member = static_cast<const Membership&>(target).member_element()) return *member;
  return target;
}

std::optional<::norvex::ide::NameNode> resolve(tree_sitter::TreeCursor& cursor, const BasicAstNode& target,
                                               const StringID& name) {
  return declaration_name_node(cursor, target, &name);
}

TEST(SharedDataReadFeatures, DefinitionAndHoverAtEveryResolvedReference) {
  const auto& built = testing::shared_documents();
  std::vector<const BasicDocument*> loaded;
  for (const auto& document : built.documents) loaded.push_back(document.get());
  std::sort(loaded.begin(), loaded.end());
  std::size_t checked = 0;
  std::vector<std::string> problems;
  for (const auto& document : built.documents) {
    if (!is_model(*document) || document->cst() == nullptr) continue;
    const std::string_view text = document->text_document()->unsafe_get().text();
    tree_sitter::TreeCursor cursor(document->cst()->root_node());
    for (const ReferenceSegment& segment : document->parse_result()->segments) {
      if (segment.target == nullptr) continue;
      const Element& target = shown(static_cast<const Element&>(*segment.target));
      const auto declared = target.declared_name() ? target.declared_name() : target.declared_short_name();
      if (!declared || !target.cst_node() ||
          !std::binary_search(loaded.begin(), loaded.end(), target.document()))
        continue;
      ++checked;
      const tree_sitter::Node token(segment.node);
      const PositionUtf8 at{token.start_point().row, token.start_point().column};
      const auto where = [&] {
        return fmt::format("{}:{}:{} {:?}", document->url().buffer(), at.line + 1, at.character + 1,
                           token.text(text));
      };
      cursor.reset(document->cst()->root_node());
      ::norvex::ide::cursor_at_position(cursor, at);
      const auto location = ::norvex::ide::definition_at_cursor(*document, cursor, resolve);
      if (!location) {
        problems.push_back(where() + ": no definition");
        continue;
      }
      tree_sitter::TreeCursor scratch(document->cst()->root_node());
      const auto expected = declaration_name_node(scratch, *segment.target, &segment.name);
      const TSPoint start = expected->node.start_point();
      const TSPoint end = expected->node.end_point();
      if (location->document.get() != target.document() ||
          location->range != RangeUtf8{{start.row, start.column}, {end.row, end.column}})
        problems.push_back(where() + ": not the declaration's name node");
      const std::string_view target_text = target.document()->text_document()->unsafe_get().text();
      const StringID written = parse_as_identifier(expected->node.text(target_text));
      if (expected->node.symbol() != ::norvex::ide::name_symbol ||
          (written != target.declared_name() && written != target.declared_short_name()))
        problems.push_back(where() + fmt::format(": name node {:?}", expected->node.text(target_text)));

      cursor.reset(document->cst()->root_node());
      ::norvex::ide::cursor_at_position(cursor, at);
      const auto text_of_hover = ::norvex::ide::with_symbol_at_cursor(
          *document, cursor, [](const BasicAstNode& element) -> std::optional<std::pmr::string> {
            return hover_markdown(static_cast<const Element&>(element), {});
          });
      const std::string head = fmt::format("**{}** `", type_name(target.type_id()));
      if (!text_of_hover || !text_of_hover->starts_with(head) || !text_of_hover->ends_with("\n"))
        problems.push_back(where() + fmt::format(": hover {:?}", text_of_hover.value_or("")));
    }
  }
  EXPECT_GT(checked, 5000u);
  EXPECT_TRUE(problems.empty())
      << problems.size() << " problems, the first:\n"
      << fmt::format("{}", fmt::join(problems.begin(),
                                     problems.begin() + std::min<std::size_t>(problems.size(), 20), "\n"));
}

TEST(SharedDataReadFeatures, FoldingRangesAreInsideTheTextAndNested) {
  const auto& built = testing::shared_documents();
  std::size_t ranges = 0;
  for (const auto& document : built.documents) {
    if (document->cst() == nullptr) continue;
    const std::uint64_t lines = document->text_document()->unsafe_get().line_count();
    std::pmr::monotonic_buffer_resource resource;
    auto folds = ::norvex::ide::compute_folding_ranges(*document->cst(), &resource);
    ranges += folds.size();
    std::sort(folds.begin(), folds.end(), [](const auto& a, const auto& b) {
      return a.startLine != b.startLine ? a.startLine < b.startLine : a.endLine > b.endLine;
    });
    std::vector<const lsp::FoldingRange*> open;
    for (const lsp::FoldingRange& fold : folds) {
      EXPECT_LT(fold.startLine, fold.endLine) << document->url().buffer();
      EXPECT_LT(fold.endLine, lines) << document->url().buffer();
      while (!open.empty() && open.back()->endLine < fold.startLine) open.pop_back();
      if (!open.empty()) {
        EXPECT_LE(fold.endLine, open.back()->endLine)
            << document->url().buffer() << ": " << fold.startLine << "-" << fold.endLine << " overlaps "
            << open.back()->startLine << "-" << open.back()->endLine;
      }
      open.push_back(&fold);
    }
  }
  EXPECT_GT(ranges, 1000u);
}

}  // namespace
}  // namespace norvex::sysml::ide
