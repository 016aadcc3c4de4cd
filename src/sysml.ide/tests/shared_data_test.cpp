// Highlighting over every model file of the shared data, built and linked with the standard library:
// each name is covered by exactly one token, tokens never overlap, every position lies inside the text in
// each encoding, and a delta against an unchanged result is empty. Also the golden token list of one model.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "highlight_fixture.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::ide {
namespace {

namespace lsp = protocol::lsp;
using ::norvex::ide::AbsoluteSemanticToken;
using ::norvex::ide::SemanticTokensBuilder;
using ::norvex::ide::SemanticTokensBuildOptions;

const std::filesystem::path shared = NORVEX_SHARED_DATA;
using testing::shared_documents;

std::uint64_t units(std::string_view text, lsp::PositionEncodingKind encoding) {
  if (encoding == lsp::PositionEncodingKind::UTF8) return text.size();
  std::uint64_t count = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Sequence sequence = read_utf8_sequence(text, pos);
    count += encoding == lsp::PositionEncodingKind::UTF16 && sequence.cp > 0xFFFF ? 2 : 1;
    pos += sequence.length;
  }
  return count;
}

Position<Utf8Tag> position_in(const TextDocument& text, std::uint64_t offset,
                              lsp::PositionEncodingKind encoding) {
  switch (encoding) {
    case lsp::PositionEncodingKind::UTF16: {
      const auto p = text.utf16_position_at(offset);
      return {p.line, p.character};
    }
    case lsp::PositionEncodingKind::UTF32: {
      const auto p = text.utf32_position_at(offset);
      return {p.line, p.character};
    }
    default: {
      const auto p = text.utf8_position_at(offset);
      return {p.line, p.character};
    }
  }
}

// The non-empty name leaves of the tree (grammar symbol 1 in both grammars).
std::vector<tree_sitter::Node> name_leaves(const tree_sitter::Tree& tree) {
  std::vector<tree_sitter::Node> out;
  tree_sitter::TreeCursor cursor(tree.root_node());
  while (true) {
    const tree_sitter::Node node = cursor.current_node();
    if (node.child_count() == 0 && static_cast<std::uint16_t>(node.symbol()) == 1 &&
        node.start_byte() < node.end_byte())
      out.push_back(node);
    if (cursor.goto_first_child()) continue;
    while (!cursor.goto_next_sibling()) {
      if (!cursor.goto_parent()) return out;
    }
  }
}

// Problems of one document's tokens in one encoding, as text (empty when there are none).
std::vector<std::string> check_tokens(const BasicDocument& document, SemanticTokensBuildOptions options) {
  std::vector<std::string> problems;
  const TextDocument& text = document.text_document()->unsafe_get();
  SemanticTokensBuilder builder;
  if (::norvex::ide::build_full_semantic_tokens(builder, document, testing::highlighter_for(document),
                                                options) == nullptr)
    return {"no tokens"};
  const auto tokens = builder.absolute_tokens();
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> starts;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const AbsoluteSemanticToken& t = tokens[i];
    if (t.line >= text.line_count()) {
      problems.push_back(fmt::format("token {} on line {} of {}", i, t.line, text.line_count()));
      continue;
    }
    const std::uint64_t line_start = text.line_starts()[t.line];
    const std::uint64_t line_end = text.offset_at(PositionUtf8{t.line, ~std::uint64_t{0}});
    const std::uint64_t width =
        units(text.text().substr(line_start, line_end - line_start), options.encoding);
    if (t.character + t.length > width)
      problems.push_back(fmt::format("token {} at {}:{} length {} past the line's {} units", i, t.line,
                                     t.character, t.length, width));
    if (i > 0) {
      const AbsoluteSemanticToken& p = tokens[i - 1];
      if (p.line > t.line || (p.line == t.line && p.character + p.length > t.character))
        problems.push_back(
            fmt::format("token {} at {}:{} overlaps or precedes the one before", i, t.line, t.character));
    }
    starts[{t.line, t.character}] = t.length;
  }
  for (const tree_sitter::Node& leaf : name_leaves(*document.cst())) {
    const Position<Utf8Tag> start = position_in(text, leaf.start_byte(), options.encoding);
    const std::uint64_t length = units(leaf.text(text.text()), options.encoding);
    const auto found = starts.find({start.line, start.character});
    if (found == starts.end() || found->second != length)
      problems.push_back(fmt::format("name {:?} at {}:{} not covered by one token", leaf.text(text.text()),
                                     start.line, start.character));
  }
  // An unchanged document gives an empty delta.
  std::pmr::monotonic_buffer_resource resource;
  const auto full = builder.build(&resource);
  ::norvex::ide::build_delta_semantic_tokens(builder, document, testing::highlighter_for(document),
                                             std::string_view(*full.resultId), options);
  const auto delta = builder.build_edits(&resource);
  if (delta.index() != 1 || !std::get<1>(delta).edits.empty())
    problems.push_back("a delta without change has edits");
  return problems;
}

TEST(SharedDataHighlighting, EveryNameHasOneTokenInsideTheTextInEachEncoding) {
  const auto& built = shared_documents();
  ASSERT_GT(built.documents.size(), 300u);
  std::size_t checked = 0;
  for (const auto& document : built.documents) {
    if (document->cst() == nullptr) continue;
    ++checked;
    for (const auto encoding : {lsp::PositionEncodingKind::UTF8, lsp::PositionEncodingKind::UTF16,
                                lsp::PositionEncodingKind::UTF32}) {
      const auto problems = check_tokens(*document, {encoding, false});
      EXPECT_TRUE(problems.empty())
          << document->url().buffer() << " encoding " << static_cast<int>(encoding) << ":\n"
          << fmt::format("{}",
                         fmt::join(problems.begin(),
                                   problems.begin() + std::min<std::size_t>(problems.size(), 10), "\n"));
    }
  }
  EXPECT_EQ(checked, built.documents.size());
  // The run linked the models: most references resolved.
  sysml::testing::LinkCounts counts;
  for (const auto& document : built.documents) counts += sysml::testing::count_references(*document);
  EXPECT_GT(counts.resolved, counts.references * 9 / 10) << counts.resolved << " of " << counts.references;
}

TEST(SharedDataHighlighting, PartsTreeMatchesItsGoldenTokens) {
  const std::filesystem::path model =
      shared / "models" / "sysml-validation" / "01-Parts Tree" / "1a-Parts Tree.sysml";
  const std::filesystem::path golden = std::filesystem::path(NORVEX_SOURCE_DIR) / "src" / "sysml.ide" /
                                       "tests" / "data" / "parts_tree_1a.tokens";
  std::vector<std::string> expected;
  std::ifstream in(golden);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.front() != '#') expected.push_back(line);
  ASSERT_EQ(expected.size(), 40u) << golden;

  const auto& built = shared_documents();
  const BasicDocument* document = nullptr;
  for (const auto& candidate : built.documents)
    if (candidate->url().path().ends_with("/01-Parts Tree/1a-Parts Tree.sysml")) document = candidate.get();
  ASSERT_NE(document, nullptr) << model;
  SemanticTokensBuilder builder;
  ASSERT_NE(::norvex::ide::build_full_semantic_tokens(builder, *document, sysml_semantic_highlighter(),
                                                      {lsp::PositionEncodingKind::UTF16, false}),
            nullptr);
  std::vector<std::string> actual;
  for (const AbsoluteSemanticToken& t : builder.absolute_tokens().first(40)) {
    const std::string modifiers = testing::modifier_names(t.modifiers);
    actual.push_back(fmt::format("{} {} {} {} {}", t.line, t.character, t.length, testing::type_name(t.type),
                                 modifiers.empty() ? std::string("-") : modifiers.substr(1)));
  }
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace norvex::sysml::ide
