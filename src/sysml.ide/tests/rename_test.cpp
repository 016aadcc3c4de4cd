// The rename hooks: new names checked and quoted per language, unquoting, name clashes, the element a
// node names, the occurrence filter by name kind (run over a real search), and prepare-rename with tiers.

#include "sysml.ide/rename.hpp"

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "ide_fixture.hpp"
#include "references_fixture.hpp"

namespace norvex::sysml::ide {
namespace {

namespace refs = ::norvex::ide::references;
using Nodes = std::vector<NodeRef<const BasicAstNode>>;
using testing::position_of;

constexpr std::string_view p_text = R"(package P {
    part def <S> Short;
    part def Other;
    part s1 : S;
    part s2 : Short;
    part def V {
        part wheel;
        part spare;
    }
    part v : V {
        part :>> wheel;
        part x;
    }
    part 'my part';
    part t : Lib::Thing;
}
)";
constexpr std::string_view lib_text = R"(package Lib {
    part def Thing;
}
)";
constexpr std::string_view k_text = R"(package K {
    classifier C;
}
)";

class Rename : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    workspace_ =
        testing::build_models({{"/test/p.sysml", std::string(p_text)},
                               {"/test/lib.sysml", std::string(lib_text), DocumentTier::StandardLibrary},
                               {"/test/k.kerml", std::string(k_text)}})
            .release();
  }
  static void TearDownTestSuite() {
    delete workspace_;
    workspace_ = nullptr;
  }
  static const BasicDocument& p() { return workspace_->document("p.sysml"); }

  // The whole rename over the hooks and the search, as the provider runs it: the edits as
  // "written@line:column -> new text" in sorted order, or the message the rename fails with.
  static std::expected<std::vector<std::string>, std::string> plan(std::string_view needle, int occurrence,
                                                                   std::string new_name) {
    const BasicDocument& document = p();
    const auto checked = check_new_name(document.cst()->language(), std::move(new_name));
    if (!checked) return std::unexpected("Cannot rename symbol: " + checked.error());
    tree_sitter::TreeCursor cursor = testing::cursor_at(document, position_of(p_text, needle, occurrence));
    const tree_sitter::Node token = cursor.current_node();
    const ::norvex::ide::SymbolAtCursor symbol = ::norvex::ide::symbol_at_cursor(document, cursor);
    if (!symbol) return std::unexpected("no symbol");
    const BasicAstNode& element =
        symbol->index() == 0 ? *std::get<0>(*symbol).element : *std::get<1>(*symbol).target;
    const RenameFacade facade = rename_facade(DocumentTier::Project);
    const RenameFacade::filter_t filter = facade.filter(document, token, symbol);
    Nodes targets;
    const auto related = facade.related_nodes(element, &checked->identifier, [&](auto nodes) {
      targets.insert(targets.end(), nodes.begin(), nodes.end());
    });
    if (!related) return std::unexpected("Cannot rename symbol: " + related.error());
    std::mutex mutex;
    std::vector<std::string> edits;
    std::optional<std::string> error;
    const auto on_match = [&](const BasicDocument& found, const refs::DocumentMatch& match) {
      while (const auto next = match.cursor->next()) {
        const Reference& reference = found.parse_result()->references[next->second->reference.raw];
        const ::norvex::ide::BasicRenameContext context{
            checked->identifier, next->first.raw - reference.first_segment, next->second, [](auto) {}};
        const auto keep = filter(found, context);
        const std::lock_guard lock(mutex);
        if (!keep) error = keep.error();
        if (keep && *keep) edits.push_back(testing::describe_segment(*next->second) + " -> " + checked->text);
      }
    };
    refs::find_resolved(Executor(2), std::cref(*workspace_->graph), targets, refs::Params{on_match, {}});
    if (error) return std::unexpected("Cannot rename symbol: " + *error);
    std::ranges::sort(edits);
    return edits;
  }

  static testing::Workspace* workspace_;
};

testing::Workspace* Rename::workspace_ = nullptr;

TEST_F(Rename, NewNamesAreQuotedOrRefused) {
  struct Case {
    std::string_view file;
    std::string name;
    std::expected<std::string, std::string> expected;
  };
  const std::vector<Case> cases{
      {"p.sysml", "x1", "x1"},
      {"p.sysml", "part", "'part'"},
      {"k.kerml", "part", "part"},
      {"k.kerml", "classifier", "'classifier'"},
      {"p.sysml", "my part", "'my part'"},
      {"p.sysml", "'my part'", "'my part'"},
      {"p.sysml", R"('a\')", R"('a\'')"},
      {"p.sysml", R"('a\\')", R"('a\\')"},
      {"p.sysml", R"('a\qb')", std::unexpected(R"(Invalid escape sequence '\q' at offset 2)")},
      {"p.sysml", R"(a\qb)", std::unexpected(R"(Invalid escape sequence '\q' at offset 1)")},
      {"p.sysml", R"(a\q\z)", std::unexpected(R"(Invalid escape sequence '\q' at offset 1)")},
      {"p.sysml", R"(ab\)", std::unexpected(R"(Invalid escape sequence '\' at offset 2)")},
      {"p.sysml", R"('ab\)", std::unexpected(R"(Invalid escape sequence '\' at offset 3)")},
      {"p.sysml", "", std::unexpected("The new name is empty")},
      {"p.sysml", "'", std::unexpected("The new name is empty")},
  };
  for (const Case& c : cases) {
    const auto checked = check_new_name(workspace_->document(c.file).cst()->language(), c.name);
    const std::expected<std::string, std::string> text =
        checked ? std::expected<std::string, std::string>(checked->text) : std::unexpected(checked.error());
    EXPECT_EQ(text, c.expected) << c.file << " " << c.name;
  }
  // The identifier has its quotes and escapes resolved.
  EXPECT_EQ(check_new_name(p().cst()->language(), R"('a\'')")->identifier.view(), "a'");
  EXPECT_EQ(check_new_name(p().cst()->language(), "my part")->identifier.view(), "my part");
}

TEST_F(Rename, UnquotedPlaceholders) {
  const std::pair<std::string_view, std::string_view> cases[]{
      {"'my part'", "my part"}, {"plain", "plain"}, {"'", ""}, {R"('a\'b')", R"(a\'b)"}, {"''", ""}};
  std::pmr::monotonic_buffer_resource resource;
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(unquote_name(p().language(), text, &resource), expected) << text;
}

TEST_F(Rename, OccurrencesByNameKindAndClashes) {
  using Result = std::expected<std::vector<std::string>, std::string>;
  struct Case {
    std::string_view needle;
    int occurrence;
    std::string new_name;
    Result expected;
  };
  const std::vector<Case> cases{
      // From the declared name, its short name or a reference by declared name: only that kind changes.
      {"Short", 0, "Long", Result(std::vector<std::string>{"Short@4:14 -> Long"})},
      {"Short", 1, "Long", Result(std::vector<std::string>{"Short@4:14 -> Long"})},
      {"S>", 0, "L", Result(std::vector<std::string>{"S@3:14 -> L"})},
      {"S;", 0, "L", Result(std::vector<std::string>{"S@3:14 -> L"})},
      {"Short", 0, "part", Result(std::vector<std::string>{"Short@4:14 -> 'part'"})},
      {"Short", 0, "Other", std::unexpected("Cannot rename symbol: Name 'Other' already exists in P")},
      {"Short", 0, R"(a\q)",
       std::unexpected(R"(Cannot rename symbol: Invalid escape sequence '\q' at offset 1)")},
      // The anonymous redefinition takes its name from wheel: its namespace is checked too.
      {"wheel", 0, "tire", Result(std::vector<std::string>{"wheel@10:17 -> tire"})},
      {"wheel", 0, "x", std::unexpected("Cannot rename symbol: Name 'x' already exists in P::v")},
      {"wheel", 0, "spare", std::unexpected("Cannot rename symbol: Name 'spare' already exists in P::V")},
  };
  const auto text = [](const Result& result) {
    return result ? fmt::format("{}", fmt::join(*result, ", ")) : "error: " + result.error();
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(plan(c.needle, c.occurrence, c.new_name)), text(c.expected))
        << c.needle << " " << c.new_name;
}

TEST_F(Rename, NamedElementBehindANode) {
  // The anonymous feature of ":>> wheel" names wheel: its related nodes and declaration are wheel's.
  tree_sitter::TreeCursor cursor = testing::cursor_at(p(), position_of(p_text, "wheel", 1));
  const auto symbol = ::norvex::ide::symbol_at_cursor(p(), cursor);
  ASSERT_TRUE(symbol && symbol->index() == 1);
  const std::uint32_t segment = std::get<1>(*symbol).segment;
  const ParseResult& parse = *p().parse_result();
  const auto& scope =
      static_cast<const Element&>(*parse.references[parse.segments[segment].reference.raw].scope);
  const Element& anonymous = *scope.parent_element();
  ASSERT_TRUE(anonymous.is(Types::Feature));
  const Element& wheel = testing::declared_at(p(), position_of(p_text, "wheel"));
  EXPECT_EQ(&resolve_named_element(anonymous), &wheel);

  Nodes reported;
  ASSERT_TRUE(
      related_nodes(anonymous, nullptr, [&](auto nodes) { reported.assign(nodes.begin(), nodes.end()); }));
  ASSERT_EQ(reported.size(), 2U);
  EXPECT_EQ(reported[0].get(), &wheel);
  EXPECT_EQ(reported[1].get(), wheel.owning_membership().get());

  // A membership resolves to its member, and reports itself first.
  EXPECT_EQ(&resolve_named_element(*wheel.owning_membership()), &wheel);
  report_related_nodes(*wheel.owning_membership(),
                       [&](auto nodes) { reported.assign(nodes.begin(), nodes.end()); });
  ASSERT_EQ(reported.size(), 2U);
  EXPECT_EQ(reported[0].get(), wheel.owning_membership().get());
  EXPECT_EQ(reported[1].get(), &wheel);

  const auto name = declaration_node(cursor, anonymous, nullptr);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(testing::node_text(p(), name->node), "wheel");
  EXPECT_EQ(name->node.start_point().row, 6U);
}

TEST_F(Rename, PrepareByTier) {
  struct Case {
    std::string_view file;
    std::string_view text;
    std::string_view needle;
    DocumentTier min_tier;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"p.sysml", p_text, "'my part'", DocumentTier::Project, "13:9-13:18 my part"},
      {"p.sysml", p_text, "Short", DocumentTier::Project, "1:17-1:22 Short"},
      {"p.sysml", p_text, "package", DocumentTier::Project, "nothing"},
      {"p.sysml", p_text, "Thing", DocumentTier::External, "Cannot rename external symbol"},
      {"p.sysml", p_text, "Thing", DocumentTier::StandardLibrary, "14:18-14:23 Thing"},
      {"lib.sysml", lib_text, "Thing", DocumentTier::Project, "Cannot rename external symbol"},
      {"lib.sysml", lib_text, "Thing", DocumentTier::StandardLibrary, "1:13-1:18 Thing"},
  };
  for (const Case& c : cases) {
    const BasicDocument& document = workspace_->document(c.file);
    tree_sitter::TreeCursor cursor = testing::cursor_at(document, position_of(c.text, c.needle));
    std::pmr::monotonic_buffer_resource resource;
    const auto answer = ::norvex::ide::prepare_rename(rename_facade(c.min_tier), document, cursor, &resource);
    std::string text;
    if (!answer) {
      text = answer.error();
    } else if (!*answer) {
      text = "nothing";
    } else {
      const auto& [range, placeholder] = **answer;
      text = fmt::format("{}:{}-{}:{} {}", range.start.line, range.start.character, range.end.line,
                         range.end.character, placeholder);
    }
    EXPECT_EQ(text, c.expected) << c.file << " " << c.needle << " " << static_cast<int>(c.min_tier);
  }
}

}  // namespace
}  // namespace norvex::sysml::ide
