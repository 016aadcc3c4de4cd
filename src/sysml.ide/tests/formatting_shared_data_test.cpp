// Formatting over every KerML and SysML file of the shared data: each one formats (or, with syntax errors,
// answers nothing), the result builds into the same model, formatting it again changes nothing, and a copy
// with Windows line ends keeps "\r\n" everywhere. Then range formatting of the members of the Parts Tree
// model changes no text outside the member.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formatting_fixture.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.pipeline/tests/shared_models.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::ide {
namespace {

using testing::applied;
using testing::build_formatted;
using testing::describe;
using testing::editor_options;
using testing::format_request;

const std::filesystem::path shared = NORVEX_SHARED_DATA;

bool is_kerml(const std::filesystem::path& path) { return path.extension() == ".kerml"; }

bool has_syntax_error(const testing::FormattedText& built) {
  const tree_sitter::Tree* tree = built.document().cst();
  return !built.document().error_nodes().empty() || (tree != nullptr && tree->root_node().has_error());
}

std::string with_crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Whether every line feed follows a carriage return.
bool only_crlf(std::string_view text) {
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    if (at == 0 || text[at - 1] != '\r') return false;
  return true;
}

bool is_empty_edit(const ::norvex::ide::TextEdit& edit) {
  return edit.new_text.empty() && edit.range.start == edit.range.end;
}

TEST(FormattingSharedData, EveryFileFormatsIdempotentlyToTheSameModel) {
  const auto files = sysml::testing::model_files(shared);
  ASSERT_GT(files.size(), 300u);
  std::size_t formatted = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const bool kerml = is_kerml(path);
    const std::string text = sysml::testing::read_text(path);
    const auto built = build_formatted(text, kerml);
    const auto edit = format_request(built, kerml, std::nullopt, editor_options());
    if (has_syntax_error(built)) {
      EXPECT_FALSE(edit.has_value());
      continue;
    }
    ASSERT_TRUE(edit.has_value());
    ++formatted;
    const std::string result = applied(text, *edit);
    const auto again = build_formatted(result, kerml);
    ASSERT_TRUE(again.diagnostics.diagnostics().empty()) << result;
    const auto different =
        sysml::testing::difference(sysml::testing::summarize(built), sysml::testing::summarize(again));
    EXPECT_FALSE(different.has_value()) << *different;
    const auto second = format_request(again, kerml, std::nullopt, editor_options());
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(is_empty_edit(*second)) << describe(*second);

    if (text.find('\r') != std::string::npos) continue;
    const std::string crlf = with_crlf(text);
    const auto built_crlf = build_formatted(crlf, kerml);
    const auto edit_crlf = format_request(built_crlf, kerml, std::nullopt, editor_options());
    ASSERT_TRUE(edit_crlf.has_value());
    const std::string result_crlf = applied(crlf, *edit_crlf);
    EXPECT_TRUE(only_crlf(result_crlf));
    EXPECT_EQ(result_crlf, with_crlf(result));
  }
  EXPECT_GT(formatted, 290u);
}

TEST(FormattingSharedData, RangeFormattingAMemberChangesNothingOutsideIt) {
  const auto path = shared / "models/sysml-validation/01-Parts Tree/1a-Parts Tree.sysml";
  const std::string text = sysml::testing::read_text(path);
  const auto built = build_formatted(text, false);
  ASSERT_TRUE(built.diagnostics.diagnostics().empty());
  const TextDocument& document = testing::text_of(built);
  // The members of the root and of its packages.
  std::vector<const Element*> members;
  for (Element* member : body_members(built.root())) {
    members.push_back(member);
    const auto* membership = member->try_cast<Membership>();
    const Element* owned = membership != nullptr ? membership->owned_member_element() : nullptr;
    if (owned != nullptr && owned->is(Types::Package))
      for (Element* inner : body_members(*owned)) members.push_back(inner);
  }
  ASSERT_GE(members.size(), 4u);
  for (const Element* member : members) {
    const auto span = node_span(*member);
    if (!span) continue;
    SCOPED_TRACE(std::string_view(text).substr(span->offset, span->end - span->offset).substr(0, 60));
    const RangeUtf8 selection{document.utf8_position_at(span->offset), document.utf8_position_at(span->end)};
    const auto edit = format_request(built, false, selection, editor_options());
    ASSERT_TRUE(edit.has_value());
    const std::string result = applied(text, *edit);
    // Only blanks before the member on its first line may be replaced.
    std::size_t from = span->offset;
    while (from > 0 && (text[from - 1] == ' ' || text[from - 1] == '\t')) --from;
    const std::size_t after = text.size() - span->end;
    EXPECT_EQ(result.substr(0, from), text.substr(0, from));
    EXPECT_EQ(result.substr(result.size() - after), text.substr(span->end));
    EXPECT_GE(document.offset_at(edit->range.start), from);
    EXPECT_LE(document.offset_at(edit->range.end), span->end);
  }
}

}  // namespace
}  // namespace norvex::sysml::ide
