// Formatting requests on small KerML and SysML texts: input text, selection ("|" marks an empty one, "[" and
// "]" a range) and options in, the single minimised edit out; then what a document with syntax errors, the
// editor's and the server's options and the children groups give.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "formatting_fixture.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::sysml::ide {
namespace {

using testing::applied;
using testing::build_formatted;
using testing::describe;
using testing::editor_options;
using testing::format_request;

long peak_memory_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The text without its selection marks, and the selection they give (none: whole document).
struct Marked {
  std::string text;
  std::optional<RangeUtf8> selection;
};

Marked unmark(std::string_view marked) {
  Marked out;
  std::optional<PositionUtf8> start;
  PositionUtf8 at{0, 0};
  for (const char c : marked) {
    if (c == '|') {
      out.selection = RangeUtf8{at, at};
    } else if (c == '[') {
      start = at;
    } else if (c == ']') {
      out.selection = RangeUtf8{*start, at};
    } else {
      out.text += c;
      if (c == '\n') {
        at = {at.line + 1, 0};
      } else {
        ++at.character;
      }
    }
  }
  return out;
}

struct Case {
  std::string_view name;
  bool kerml;
  std::string_view input;
  // The request's options; none: four spaces and a final newline.
  std::function<protocol::lsp::FormattingOptions()> options;
  std::string_view expected;
};

void run(const Case& c) {
  SCOPED_TRACE(c.name);
  const Marked marked = unmark(c.input);
  const auto built = build_formatted(marked.text, c.kerml);
  ASSERT_TRUE(built.diagnostics.diagnostics().empty()) << marked.text;
  const auto options = c.options ? c.options() : editor_options();
  const auto edit = format_request(built, c.kerml, marked.selection, options);
  ASSERT_TRUE(edit.has_value());
  EXPECT_EQ(describe(*edit), c.expected);
  if (marked.selection) return;
  // Formatting the result again changes nothing.
  const std::string formatted = applied(marked.text, *edit);
  const auto again = build_formatted(formatted, c.kerml);
  const auto second = format_request(again, c.kerml, std::nullopt, options);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->new_text.empty() && second->range.start == second->range.end)
      << formatted << " formats again to " << describe(*second);
}

const std::function<protocol::lsp::FormattingOptions()> defaults;

TEST(Formatting, Fixtures) {
  const std::vector<Case> cases{
      {"formatted document: empty edit at the start", false, "package P {\n    part a;\n}\n", defaults,
       "0:0-0:0 \"\""},
      {"whole document", false, "package P{part a;part b;}", defaults,
       "0:9-0:25 \" { part a; part b; }\\n\""},
      {"final newline off", false, "package P;", [] { return editor_options(4, true, false); },
       "0:0-0:0 \"\""},
      {"final newline on", false, "package P;", defaults, "0:10-0:10 \"\\n\""},
      {"CRLF is kept", false, "package P {\r\n  part a;\r\n}\r\n", defaults, "0:11-1:0 \"\\r\\n  \""},
      {"tabs", false, "package P {\n  part a;\n}\n", [] { return editor_options(4, false); },
       "0:11-1:2 \"\\n\\t\""},
      {"range at a member", false, "package P {\n  part a;\n      part [b] ;\n  part c;\n}\n", defaults,
       "2:4-2:13 \"part b\""},
      {"range over two members formats both", false,
       "package P {\n  part a;\n      part [b ;\n  part c ]  ;\n part d;\n}\n", defaults,
       "2:4-3:11 \"part b;\\n    part c\""},
      {"empty selection at a member's start", false, "package P {\n  part a;\n      |part b  ;\n}\n",
       defaults, "2:4-2:14 \"part b\""},
      {"empty selection at the first member formats the package", false,
       "package P {\n  |part a  ;\n      part b;\n}\n", defaults, "1:2-2:2 \"  part a;\\n\""},
      {"on-type after a closing brace", false, "package P {\n  part a {\n  part x;}|\n}\n", defaults,
       "1:2-2:9 \"  part a {\\n        part x;\\n    \""},
      {"selection over every member and before the first", false,
       "package [P {\n  part a  ;\n      part b;]\n}\n", defaults, "1:2-2:2 \"  part a;\\n\""},
      {"top-level member is not re-indented", false, "  package [P]  ;\n", defaults, "0:11-0:13 \"\""},
      {"KerML hard breaks between a run's members", true,
       "package P {\n  feature [a; feature b;   feature c];\n  feature d;\n}\n", defaults,
       "1:2-1:23 \"  feature a;\\n    feature b;\\n \""},
      // A line note before the `;` that ends a statement follows the `;`, also when formatted again.
      {"line note before the semicolon", false, "part def P {\n    attribute x : T // note\n    ;\n}\n",
       defaults, "1:19-3:0 \"; // note\\n\""},
      {"line note before the semicolon, member by range", false,
       "part def P {\n    attribute [x] : T // note\n    ;\n    attribute y;\n}\n", defaults,
       "1:19-2:5 \"; // note\""},
      {"line note before the semicolon, KerML", true, "classifier C {\n    feature x : T // note\n    ;\n}\n",
       defaults, "1:17-3:0 \"; // note\\n\""},
  };
  for (const Case& c : cases) run(c);
}

// A syntax error anywhere answers null for whole-document, range and on-type requests.
TEST(Formatting, SyntaxErrorsAnswerNothing) {
  const auto built = build_formatted("package P {\n    part a;\n    part b : ;\n}\n", false);
  const std::optional<RangeUtf8> selections[] = {std::nullopt, RangeUtf8{{1, 4}, {1, 11}},
                                                 RangeUtf8{{1, 4}, {1, 4}}};
  for (const auto& selection : selections)
    EXPECT_FALSE(format_request(built, false, selection, editor_options()));
}

// The edit is built against the text as it was formatted: a newer version of the text answers nothing.
TEST(Formatting, StaleTextGivesNoEdit) {
  const auto built = build_formatted("package P {\n  part a;\n}\n", false);
  auto formatter = make_formatter(PrintMode::SysML, {});
  const auto result = formatter->format(*built.document().root_node_ptr());
  ASSERT_TRUE(result.has_value());
  auto& shared = *built.document().text_document();
  const auto config = ::norvex::ide::make_format_config({}, editor_options());
  const auto edit = result->minimal_edit(shared, config);
  ASSERT_TRUE(edit.has_value());
  EXPECT_EQ(describe(*edit), "0:11-1:0 \"\\n  \"");
  shared.unsafe_get().update(std::span<const TextDocumentEditUtf8>{});
  EXPECT_FALSE(result->minimal_edit(shared, config).has_value());
}

// The server's settings win over the editor's options; an editor's tab size beyond what a tab width holds
// is clamped.
TEST(Formatting, EditorOptionsAndServerSettings) {
  const auto built = build_formatted("package P {\n  part a;\n}\n", false);
  const RangeUtf8 at_a{{1, 2}, {1, 9}};
  ::norvex::ide::FormattingSettings settings;
  EXPECT_EQ(describe(*format_request(built, false, at_a, editor_options(2, true), settings)), "1:0-1:0 \"\"");
  settings.tab_size = 3;
  EXPECT_EQ(describe(*format_request(built, false, at_a, editor_options(2, true), settings)),
            "1:0-1:0 \" \"");
  settings.insert_spaces = false;
  EXPECT_EQ(describe(*format_request(built, false, at_a, editor_options(2, true), settings)),
            "1:0-1:2 \"\\t\"");

  const auto config = ::norvex::ide::make_format_config({}, editor_options(100000, true));
  EXPECT_EQ(config.tab_width, 65535);
}

// An editor's tab size of 100000 on a member 40 bodies deep: the first line gets 40 x 65535 blanks, and
// formatting completes with memory bounded by the printed text.
TEST(Formatting, HugeTabSizeOnADeepMember) {
  // A member 40 bodies deep, on a line of its own: its lines get 40 or more levels of 65535 blanks, and
  // the text holds nothing else.
  constexpr std::size_t depth = 40;
  std::string text;
  for (std::size_t level = 0; level < depth; ++level) text += "package P {";
  text += "\npart a { part b { part c; } part d; }\n";
  for (std::size_t level = 0; level < depth; ++level) text += "}";
  const auto deep = build_formatted(text, false);
  const std::size_t length = std::string_view("part a { part b { part c; } part d; }").size();
  const long peak_before = peak_memory_kib();
  const auto edit = format_request(deep, false, RangeUtf8{{1, 0}, {1, length}}, editor_options(100000, true));
  const long growth_kib = peak_memory_kib() - peak_before;
  ASSERT_TRUE(edit.has_value());
  EXPECT_EQ(edit->range.start, (PositionUtf8{1, 0}));
  const std::string_view printed = edit->new_text;
  EXPECT_EQ(printed.find_first_not_of(' '), depth * 65535);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 5);
  EXPECT_LE(printed.size(), 6 * (depth + 2) * 65535);
  // The layout keeps a pointer per column of every indentation it writes, so memory grows with the text
  // by a small factor; one indentation record per level would take the square of the depth instead
  // (measured in a process of its own under CTest; earlier tests in one process only hide growth).
  EXPECT_LE(growth_kib * 1024, 32 * static_cast<long>(printed.size()));
}

// The children that a range format chooses from.
TEST(Formatting, ChildrenGroups) {
  const auto built =
      build_formatted("package P { part a : T :> b { part c; } calc f { 1 } }\npackage Q { }\n", false);
  const auto root_members = body_members(built.root());
  ASSERT_EQ(root_members.size(), 2u);
  const auto group_size = [](const std::optional<::norvex::ide::ChildGroup>& group) -> std::size_t {
    if (!group) return 99;
    if (std::holds_alternative<const BasicAstNode*>(*group)) return 1;
    return std::get<std::span<const BasicAstNode* const>>(*group).size();
  };
  // Through the owning membership: the package's members, then nothing.
  EXPECT_EQ(group_size(format_children_of(*root_members[0], 0)), 2u);
  EXPECT_FALSE(format_children_of(*root_members[0], 1).has_value());
  // An empty body is an empty group.
  EXPECT_EQ(group_size(format_children_of(*root_members[1], 0)), 0u);
  const auto package = static_cast<const Membership*>(root_members[0])->owned_member_element();
  const auto part_membership = body_members(*package)[0];
  // The part's own members (its typing and subsetting are part of its declaration).
  EXPECT_EQ(group_size(format_children_of(*part_membership, 0)), 1u);
  // The calculation's result expression is a group of its own.
  const auto calc_membership = body_members(*package)[1];
  EXPECT_EQ(group_size(format_children_of(*calc_membership, 1)), 1u);
  const auto result = std::get<const BasicAstNode*>(*format_children_of(*calc_membership, 1));
  // The expression it owns has no groups at all.
  EXPECT_FALSE(format_children_of(*static_cast<const Element*>(result), 0).has_value());

  // A range inside the empty body formats the package whole.
  const auto edit = format_request(built, false, RangeUtf8{{1, 11}, {1, 11}}, editor_options());
  ASSERT_TRUE(edit.has_value());
  EXPECT_EQ(describe(*edit), "1:11-1:12 \"\"");
}

// Under the formatter pragma an element keeps its source text, with its notes, when formatted whole.
TEST(Formatting, PragmaKeepsTheSource) {
  const std::string text = "package P {\n    // norvex-format ignore\n    part   a  ;\n    part  b;\n}\n";
  const auto built = build_formatted(text, false);
  const auto edit = format_request(built, false, std::nullopt, editor_options());
  ASSERT_TRUE(edit.has_value());
  EXPECT_EQ(applied(text, *edit),
            "package P {\n    // norvex-format ignore\n    part   a  ;\n    part b;\n}\n");
}

// A formatter of another language's model: both entries refuse the document by contract.
class FormattingContract : public norvex::testing::ContractCapture {};

TEST_F(FormattingContract, AnotherModelTypeIsRefused) {
  struct OtherFormatter final : ::norvex::ide::BasicFormatter {
    OtherFormatter() : BasicFormatter(typeid(int)) {}
    pprinter::CommandRef<> print(const ::norvex::ide::PrintRequest& request) override {
      return request.doc.empty();
    }
    std::optional<::norvex::ide::ChildGroup> children(const BasicAstNode&, std::uint32_t) override {
      return std::nullopt;
    }
  };
  const auto built = build_formatted("package P;", false);
  OtherFormatter formatter;
  const auto whole =
      norvex::testing::expect_contract_failure([&] { formatter.format(*built.document().root_node_ptr()); });
  EXPECT_EQ(whole.message,
            fmt::format("Invalid model: {} != {}", typeid(SysMLTraits).name(), typeid(int).name()));
  const auto range = norvex::testing::expect_contract_failure([&] {
    formatter.format(built.document(), RangeUtf8{{0, 0}, {0, 1}});
  });
  EXPECT_EQ(range.message, whole.message);
}

}  // namespace
}  // namespace norvex::sysml::ide
