// Completion: a model with a cursor mark in, the completion items out. Keywords come from the grammar's
// lookahead set, so the keyword cases check the form of the items and a few stable members; the reference
// cases check labels, kinds, sort texts, quoting and edit ranges; then limits, stops, comments and resolve.

#include "sysml.ide/completion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>
#include <functional>
#include <gsl/narrow>
#include <random>

#include "completion_fixture.hpp"
#include "highlight_fixture.hpp"
#include "ide_fixture.hpp"
#include "sysml.ide/hover.hpp"

namespace norvex::sysml::ide {
namespace {

namespace lsp = protocol::lsp;
using testing::describe;

constexpr std::string_view library = R"(package Lib {
    part def Engine;
    private part def Hidden;
    attribute def 'part';
    attribute def 'with space';
    part def <nm> Named;
    alias Motor for Engine;
    comment Note /* a note */
    part def PartDefinition;
    part def Final;
    attribute def 'classifier';
    attribute def 'it\'s';
}
)";

constexpr std::string_view far_document = "package <fa> FarAway { part def Remote; }\n";

struct Completed {
  testing::BuiltDocuments built;
  std::shared_ptr<GenericDocuments> store;
  std::optional<lsp::CompletionList> list;
  std::vector<std::string> keywords;    // labels of keyword items
  std::vector<std::string> references;  // described reference items, in commit order
};

// Builds the marked text with the library and a far document, stores them and completes at the mark.
Completed complete_at(std::string_view marked, std::uint64_t item_limit = 1000, bool kerml = false,
                      std::stop_token stop = {}) {
  const testing::MarkedText input = testing::split_cursor(marked);
  std::vector<Ref<SysMLDocument>> documents;
  const std::string_view extension = kerml ? ".kerml" : ".sysml";
  documents.push_back(sysml::testing::model_document(std::filesystem::path("/test/model").concat(extension),
                                                     input.text, DocumentTier::Project));
  documents.push_back(
      sysml::testing::model_document("/test/lib.sysml", std::string(library), DocumentTier::Project));
  documents.push_back(
      sysml::testing::model_document("/test/far.sysml", std::string(far_document), DocumentTier::Project));
  Completed out;
  out.built = testing::build_documents(std::move(documents));
  out.store = testing::store_of(out.built.documents);
  SysMLCompletion engine(out.store, kerml, item_limit);
  out.list = engine.complete(*out.built.documents.front(), {input.position}, nullptr, stop);
  if (!out.list) return out;
  for (const lsp::CompletionItem& item : out.list->items) {
    if (item.kind == lsp::CompletionItemKind::Keyword)
      out.keywords.emplace_back(item.label);
    else
      out.references.push_back(describe(item));
  }
  return out;
}

bool has(const std::vector<std::string>& items, std::string_view wanted) {
  return std::ranges::find(items, wanted) != items.end();
}

bool has_label(const std::vector<std::string>& items, std::string_view label) {
  return std::ranges::any_of(
      items, [&](const std::string& item) { return item.starts_with(std::string(label) + " "); });
}

std::string joined(const std::vector<std::string>& items) {
  return fmt::format("{}", fmt::join(items, "\n"));
}

TEST(Completion, KeywordItemsHaveTheirForm) {
  const Completed done = complete_at("package P {\n    $$\n}\n");
  ASSERT_TRUE(done.list);
  EXPECT_TRUE(has(done.keywords, "part"));
  EXPECT_TRUE(has(done.keywords, "package"));
  EXPECT_TRUE(has(done.keywords, "attribute"));
  std::size_t keywords = 0;
  for (const lsp::CompletionItem& item : done.list->items) {
    if (item.kind != lsp::CompletionItemKind::Keyword) continue;
    ++keywords;
    EXPECT_EQ(item.sortText, std::optional<std::pmr::string>("1")) << item.label;
    EXPECT_EQ(describe(item), fmt::format("{} 14 1 '{}' 1:4-1:4", item.label, item.label));
    EXPECT_TRUE(
        std::ranges::all_of(item.label, [](char c) { return std::isalpha(c) || c == '_' || c == '-'; }));
  }
  // Each keyword once, though the lookahead set may name a token more than once.
  std::vector<std::string> sorted = done.keywords;
  std::ranges::sort(sorted);
  EXPECT_EQ(std::ranges::adjacent_find(sorted), sorted.end());
  EXPECT_EQ(keywords, done.keywords.size());
}

TEST(Completion, KeywordsFollowThePrefixAndThePunctuation) {
  struct Case {
    std::string_view marked;
    std::vector<std::string_view> present;  // described keyword items
    std::vector<std::string_view> absent;   // keyword labels
  };
  const Case cases[]{
      // A word being typed is replaced; the state before it decides.
      {"package P {\n    pa$$\n}\n",
       {"part 14 1 'part' 1:4-1:6", "package 14 1 'package' 1:4-1:6"},
       {"attribute"}},
      // After punctuation the state after it decides and the prefix is empty.
      {"package P {\n    part def A;$$\n}\n", {"part 14 1 'part' 1:15-1:15"}, {}},
      {"package P {$$\n}\n", {"part 14 1 'part' 0:11-0:11"}, {}},
      // After a finished keyword and a space, what may follow it.
      {"package P {\n    part $$\n}\n", {"def 14 1 'def' 1:9-1:9"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marked);
    const Completed done = complete_at(c.marked);
    ASSERT_TRUE(done.list);
    std::vector<std::string> described;
    for (const auto& item : done.list->items)
      if (item.kind == lsp::CompletionItemKind::Keyword) described.push_back(describe(item));
    for (std::string_view wanted : c.present)
      EXPECT_TRUE(has(described, wanted)) << wanted << "\n" << joined(described);
    for (std::string_view label : c.absent) EXPECT_FALSE(has(done.keywords, label)) << label;
  }
}

TEST(Completion, NothingInOrTouchingAComment) {
  const std::string_view cases[]{
      "package P {\n    // a li$$ne comment\n}\n", "package P {\n    //* a bl$$ock note */\n}\n",
      "package P {\n    $$// before\n}\n",         "package P {\n    // after$$\n}\n",
      "package P {\n    $$//* before */\n}\n",     "package P {\n    //* after */$$\n}\n",
  };
  for (std::string_view marked : cases) {
    SCOPED_TRACE(marked);
    const Completed done = complete_at(marked);
    EXPECT_FALSE(done.list);
  }
}

TEST(Completion, ReferenceNames) {
  struct Case {
    std::string_view name;
    std::string_view marked;
    std::vector<std::string_view> present;  // described reference items
    std::vector<std::string_view> absent;   // reference labels
    bool incomplete = false;
  };
  const Case cases[]{
      {"prefix pd matches at word starts",
       "package P {\n    import Lib::*;\n    part x : pd$$;\n}\n",
       {"PartDefinition 22 0000 'PartDefinition' 2:13-2:15"},
       {"Final", "Engine"}},
      {"prefix def matches inside at a word start",
       "package P {\n    import Lib::*;\n    part x : def$$;\n}\n",
       {"PartDefinition 22 0000 'PartDefinition' 2:13-2:16"},
       {"Final"}},
      {"prefix fin matches no word start of PartDefinition",
       "package P {\n    import Lib::*;\n    part x : fin$$;\n}\n",
       {"Final 22 0000 'Final' 2:13-2:16"},
       {"PartDefinition"}},
      {"a package qualifier offers its public members only, no exported names",
       "package P {\n    part x : Lib::$$;\n}\n",
       {"Engine 22 0000 'Engine' 1:18-1:18", "part 7 0001 ''part'' 1:18-1:18",
        "with space 7 0002 ''with space'' 1:18-1:18", "Named 22 0003 'Named' 1:18-1:18",
        "nm 22 0003 'nm' 1:18-1:18", "Motor 22 0005 'Motor' 1:18-1:18", "Note 18 0006 'Note' 1:18-1:18"},
       {"Hidden", "FarAway", "P", "Lib"}},
      {"an unresolved qualifier falls back to the scopes",
       "package P {\n    part def Near;\n    part x : Nowhere::$$;\n}\n",
       {"Near 22 0000 'Near' 2:22-2:22", "Lib 9 0003 'Lib' 2:22-2:22"},
       {}},
      {"a qualifier that is no namespace offers nothing",
       "package P {\n    part x : Lib::Note::$$;\n}\n",
       {},
       {"Engine", "P", "FarAway", "Note"}},
      {"unqualified: own members, then outward, then the exported names",
       "package P {\n    part def Holder {\n        private attribute secret;\n        part y : $$;\n    "
       "}\n}\n",
       {"secret 10 0000 'secret' 3:17-3:17", "Holder 22 0001 'Holder' 3:17-3:17", "P 9 0002 'P' 3:17-3:17",
        "FarAway 9 0003 'FarAway' 3:17-3:17", "fa 9 0003 'fa' 3:17-3:17", "Lib 9 0003 'Lib' 3:17-3:17"},
       {"Engine", "y"}},
      {"a feature chain offers the public members of the result type",
       "package P {\n    part def Wheel { attribute size; private attribute hidden; }\n"
       "    part def Car { part wheel : Wheel; }\n    part car : Car;\n    attribute s = car.wheel.$$;\n}\n",
       {"size 10 0000 'size' 4:28-4:28"},
       {"hidden", "car", "P", "Lib"}},
      {"a keyword name is quoted and replaces the prefix",
       "package P {\n    import Lib::*;\n    part x : pa$$;\n}\n",
       {"part 7 0000 ''part'' 2:13-2:15", "PartDefinition 22 0001 'PartDefinition' 2:13-2:15"},
       {}},
      {"after an opening quote the name gets a closing quote",
       "package P {\n    import Lib::*;\n    part x : 'pa$$;\n}\n",
       {"part 7 0000 'part'' 2:14-2:16", "PartDefinition 22 0001 'PartDefinition'' 2:14-2:16"},
       {}},
      {"inside a complete quoted name the bare name",
       "package P {\n    import Lib::*;\n    part x : 'pa$$';\n}\n",
       {"part 7 0000 'part' 2:14-2:16", "PartDefinition 22 0001 'PartDefinition' 2:14-2:16"},
       {}},
      {"a quote inside a name is escaped",
       "package P {\n    import Lib::*;\n    part x : it$$;\n}\n",
       {"it's 7 0000 ''it\\'s'' 2:13-2:15"},
       {}},
      {"a name with a space is quoted",
       "package P {\n    import Lib::*;\n    part x : wi$$;\n}\n",
       {"with space 7 0000 ''with space'' 2:13-2:15"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Completed done = complete_at(c.marked);
    ASSERT_TRUE(done.list);
    for (std::string_view wanted : c.present)
      EXPECT_TRUE(has(done.references, wanted)) << wanted << "\n" << joined(done.references);
    for (std::string_view label : c.absent)
      EXPECT_FALSE(has_label(done.references, label)) << label << "\n" << joined(done.references);
    EXPECT_EQ(done.list->isIncomplete, c.incomplete);
  }
}

TEST(Completion, KermlQuotesItsOwnKeywords) {
  const std::string_view marked = "package K {\n    import Lib::*;\n    feature x : cla$$;\n}\n";
  const Completed sysml = complete_at(marked);
  const Completed kerml = complete_at(marked, 1000, true);
  ASSERT_TRUE(sysml.list);
  ASSERT_TRUE(kerml.list);
  EXPECT_TRUE(has(kerml.references, "classifier 7 0000 ''classifier'' 2:16-2:19"))
      << joined(kerml.references);
}

TEST(Completion, ItemLimits) {
  struct Case {
    std::string_view name;
    std::string_view marked;
    std::uint64_t limit;
    std::size_t fewest;
    std::size_t most;
    bool incomplete;
  };
  const Case cases[]{
      // The scope walk ends at the first accepted member once the count reaches the limit.
      {"limit 0 ends the scope walk at once", "package P {\n    part def A;\n    part x : $$;\n}\n", 0, 1, 1,
       true},
      // The exported pass ends only once the count exceeds the limit; a name with a short name adds two.
      {"the exported pass may pass the limit by two", "package P {\n    part x : $$;\n}\n", 2, 3, 4, true},
      // Where the grammar admits no name the reference layer is not asked, so even limit 0 leaves it
      // complete.
      {"no name in the lookahead set", "package P $$\n", 0, 0, 0, false},
      {"under the limit the answer is complete", "package P {\n    part x : $$;\n}\n", 1000, 4, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Completed done = complete_at(c.marked, c.limit);
    ASSERT_TRUE(done.list);
    EXPECT_GE(done.references.size(), c.fewest) << joined(done.references);
    EXPECT_LE(done.references.size(), c.most) << joined(done.references);
    EXPECT_EQ(done.list->isIncomplete, c.incomplete);
  }
}

TEST(Completion, AStopGivesNoResult) {
  std::stop_source stop;
  stop.request_stop();
  const Completed done = complete_at("package P {\n    part x : $$;\n}\n", 1000, false, stop.get_token());
  EXPECT_FALSE(done.list);
}

TEST(Completion, AHugePositionThrowsAndLeavesTheEngineUsable) {
  const testing::MarkedText input =
      testing::split_cursor("package P {\n    part def A;\n    part x : $$;\n}\n");
  testing::BuiltDocuments built = testing::build_text(input.text);
  SysMLCompletion engine(nullptr, false, 1000);
  const PositionUtf8 huge[]{{std::uint64_t{1} << 32, 0}, {0, std::uint64_t{1} << 32}};
  for (const PositionUtf8& position : huge)
    EXPECT_THROW(engine.complete(*built.documents.front(), {position}, nullptr, {}), gsl::narrowing_error);
  const auto list = engine.complete(*built.documents.front(), {input.position}, nullptr, {});
  ASSERT_TRUE(list);
  EXPECT_TRUE(std::ranges::any_of(list->items, [](const auto& item) { return item.label == "A"; }));
}

TEST(Completion, OneEngineServesManyRequests) {
  // The scratch state of one request must not leak into the next: the same request answers the same.
  const testing::MarkedText input =
      testing::split_cursor("package P {\n    part def A;\n    part x : $$;\n}\n");
  testing::BuiltDocuments built = testing::build_text(input.text);
  SysMLCompletion engine(nullptr, false, 1000);
  std::vector<std::string> first;
  for (int round = 0; round < 3; ++round) {
    std::pmr::monotonic_buffer_resource resource;
    const auto list = engine.complete(*built.documents.front(), {input.position}, &resource, {});
    ASSERT_TRUE(list);
    std::vector<std::string> described;
    for (const auto& item : list->items) described.push_back(describe(item));
    if (round == 0)
      first = described;
    else
      EXPECT_EQ(described, first);
  }
  EXPECT_TRUE(has(first, "A 22 0000 'A' 2:13-2:13")) << joined(first);
}

// An engine whose reference layer runs a script against the collector.
class Scripted final : public ::norvex::ide::Completion<SysMLTraits> {
 public:
  explicit Scripted(std::function<void(Collector&)> script) : script_{std::move(script)} {}

 protected:
  bool do_reference_completions(Collector& collector, std::stop_token) override {
    script_(collector);
    return true;
  }

 private:
  std::function<void(Collector&)> script_;
};

std::vector<std::string> run_script(std::string_view marked,
                                    std::function<void(Scripted::Collector&)> script) {
  const testing::MarkedText input = testing::split_cursor(marked);
  testing::BuiltDocuments built = testing::build_text(input.text);
  Scripted engine(std::move(script));
  const auto list = engine.complete(*built.documents.front(), {input.position}, nullptr, {});
  std::vector<std::string> out;
  if (list)
    for (const auto& item : list->items)
      if (item.kind != lsp::CompletionItemKind::Keyword) out.push_back(describe(item));
  return out;
}

TEST(CompletionCollector, CommitRules) {
  std::vector<std::string> answers;
  const auto items = run_script("package P {\n    part x : pa$$;\n}\n", [&](Scripted::Collector& c) {
    using Item = ::norvex::ide::BasicCompletion::Item;
    auto note = [&](std::string_view what, bool value) {
      answers.push_back(fmt::format("{}={}", what, value));
    };
    // An item with its own edit is taken as it is, whatever its label.
    Item* own = c.base.named_item(1, "zzz");
    own->set_text_edit("own", RangeUtf8{{0, 0}, {0, 1}});
    note("own edit", c.base.commit(own));
    // The same element with the same label is offered once; another label of it is new.
    note("same again", c.base.named_item(1, "zzz") != nullptr);
    Item* other = c.base.named_item(1, "other");
    note("other label", other != nullptr);
    c.base.discard(other);
    // The insert text, not the label, is what the prefix must match and what the edit writes.
    Item* insert = c.base.named_item(2, "zzz");
    insert->set_insert_text("partial");
    note("insert text", c.base.commit(insert));
    Item* mismatch = c.base.named_item(3, "part");
    mismatch->set_insert_text("xyz");
    note("mismatching insert text", c.base.commit(mismatch));
    // Punctuation is never a keyword item; a keyword is offered once.
    const auto& language = c.context.language;
    note("semicolon", c.base.keyword_item(*language.symbol_for_name(";", false)) != nullptr);
    const tree_sitter::Symbol part = *language.symbol_for_name("part", false);
    if (Item* first = c.base.keyword_item(part)) c.base.discard(first);
    note("part again", c.base.keyword_item(part) != nullptr);
  });
  EXPECT_EQ(answers, (std::vector<std::string>{"own edit=true", "same again=false", "other label=true",
                                               "insert text=true", "mismatching insert text=false",
                                               "semicolon=false", "part again=false"}));
  EXPECT_EQ(items, (std::vector<std::string>{"zzz 0 - 'own' 0:0-0:1", "zzz 0 - 'partial' 1:13-1:15"}));
}

TEST(CompletionCollector, ManyItemsKeepTheirOrderAcrossBlocks) {
  // More items than one block holds, half of them rejected and their slots reused.
  const auto items = run_script("package P {\n    part x : pa$$;\n}\n", [](Scripted::Collector& c) {
    for (std::uint64_t i = 0; i < 1500; ++i) {
      const std::string label = fmt::format("{}{}", i % 2 == 0 ? "pa" : "q", i);
      c.base.commit(c.base.named_item(i, label));
    }
  });
  ASSERT_EQ(items.size(), 750u);
  for (std::size_t k = 0; k < items.size(); ++k)
    EXPECT_EQ(items[k], fmt::format("pa{0} 0 - 'pa{0}' 1:13-1:15", 2 * k));
}

TEST(CompletionCollector, ItemSettersFillTheProtocolItem) {
  const testing::MarkedText input = testing::split_cursor("package P {\n    part x : pa$$;\n}\n");
  testing::BuiltDocuments built = testing::build_text(input.text);
  Scripted engine([](Scripted::Collector& c) {
    using Item = ::norvex::ide::BasicCompletion::Item;
    Item* item = c.base.named_item(1, "pa");
    item->set_kind(lsp::CompletionItemKind::Field);
    item->set_label_details("(x)", std::nullopt);
    item->set_deprecated_tag();
    item->set_detail("detail");
    item->set_documentation(lsp::MarkupKind::PlainText, "doc");
    item->set_filter_text("filter");
    item->set_insert_text_format(lsp::InsertTextFormat::PlainText);
    const std::vector<std::string> characters{".", ":"};
    item->set_commit_characters(characters.begin(), characters.end());
    item->add_additional_text_edit("import Lib::*;", RangeUtf8{{0, 0}, {0, 0}});
    const std::vector<boost::json::value> arguments{1, "two"};
    item->set_command("Title", "do.it", arguments);
    item->set_text_edit("pa", RangeUtf8{{1, 13}, {1, 15}}, RangeUtf8{{1, 13}, {1, 16}});
    c.base.commit(item);
  });
  std::pmr::monotonic_buffer_resource resource;
  const auto list = engine.complete(*built.documents.front(), {input.position}, &resource, {});
  ASSERT_TRUE(list);
  const auto found = std::ranges::find(list->items, std::string_view("pa"),
                                       [](const auto& i) { return std::string_view(i.label); });
  ASSERT_NE(found, list->items.end());
  EXPECT_EQ(found->label.get_allocator().resource(), &resource);
  constexpr std::string_view expected = R"json({
      "label": "pa", "labelDetails": {"detail": "(x)"}, "kind": 5, "tags": [1], "detail": "detail",
      "documentation": {"kind": "plaintext", "value": "doc"}, "filterText": "filter", "insertTextFormat": 1,
      "textEdit": {"newText": "pa",
                   "insert": {"start": {"line": 1, "character": 13}, "end": {"line": 1, "character": 15}},
                   "replace": {"start": {"line": 1, "character": 13}, "end": {"line": 1, "character": 16}}},
      "additionalTextEdits": [{"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}},
                               "newText": "import Lib::*;"}],
      "commitCharacters": [".", ":"], "command": {"title": "Title", "command": "do.it", "arguments": [1, "two"]}})json";
  EXPECT_EQ(boost::json::value_from(*found), boost::json::parse(expected));
}

class Resolve : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    done_ = new Completed(complete_at("package P {\n    part x : Lib::$$;\n}\n"));
  }
  static void TearDownTestSuite() {
    delete done_;
    done_ = nullptr;
  }
  static const lsp::CompletionItem& item(std::string_view label) {
    for (const auto& item : done_->list->items)
      if (item.label == label && item.kind != lsp::CompletionItemKind::Keyword) return item;
    throw std::invalid_argument("no such item");
  }
  static const SysMLDocument& lib() { return *done_->built.documents[1]; }
  static ::norvex::ide::CompletionResolution resolve(const boost::json::value& data) {
    SysMLCompletion engine(done_->store, false, 1000);
    ::norvex::ide::CompletionResolution resolution;
    engine.resolve(resolution, data, {});
    return resolution;
  }
  static std::string documentation(const ::norvex::ide::CompletionResolution& resolution) {
    const auto* markup = std::get_if<lsp::MarkupContent>(&resolution.documentation);
    if (markup == nullptr) return "<none>";
    EXPECT_EQ(markup->kind, lsp::MarkupKind::Markdown);
    return std::string(markup->value);
  }
  static Completed* done_;
};

Completed* Resolve::done_ = nullptr;

TEST_F(Resolve, ItemDataGivesTheHoverText) {
  const Element& engine = testing::declared_at(lib(), testing::position_of(library, "Engine"));
  const Element& motor = testing::declared_at(lib(), testing::position_of(library, "Motor"));
  ASSERT_TRUE(item("Engine").data);
  EXPECT_EQ(*item("Engine").data, completion_item_data(engine));
  const auto& data = item("Engine").data->as_object();
  EXPECT_EQ(data.size(), 3u);
  EXPECT_EQ(data.at("url").as_string(), "file:///test/lib.sysml");
  EXPECT_EQ(documentation(resolve(*item("Engine").data)), std::string(*hover_markdown(engine, {})));
  // An alias membership names itself: its own hover, which says what it stands for.
  ASSERT_EQ(motor.type_id(), Types::Membership);
  EXPECT_EQ(documentation(resolve(*item("Motor").data)), std::string(*hover_markdown(motor, {})));
}

TEST_F(Resolve, OtherDataResolvesToNothing) {
  const boost::json::value engine = *item("Engine").data;
  auto with = [&](std::string_view key, boost::json::value value) {
    boost::json::value changed = engine;
    changed.as_object()[key] = std::move(value);
    return changed;
  };
  auto without = [&](std::string_view key) {
    boost::json::value changed = engine;
    changed.as_object().erase(key);
    return changed;
  };
  const std::pair<std::string_view, boost::json::value> cases[]{
      {"no data", nullptr},
      {"an array", boost::json::array{1, 2}},
      {"no url", without("url")},
      {"no type", without("type")},
      {"no index", without("index")},
      {"a url of no document", with("url", "file:///test/none.sysml")},
      {"a url that is a number", with("url", 7)},
      {"a negative index", with("index", -1)},
      {"a fractional type", with("type", 7.5)},
      {"an index past the pool", with("index", std::uint64_t{1} << 40)},
      {"a type that names no metaclass", with("type", 255)},
  };
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(documentation(resolve(data)), "<none>");
  }
  // A signed but not negative number is accepted.
  EXPECT_NE(documentation(resolve(with("index", engine.at("index").to_number<std::int64_t>()))), "<none>");
  EXPECT_THROW(resolve(with("type", 256)), gsl::narrowing_error);
  EXPECT_THROW(resolve(with("url", "not a url at all")), std::exception);
}

TEST_F(Resolve, RandomDataNeverCrashes) {
  std::mt19937_64 random(97);
  const boost::json::value urls[]{"file:///test/lib.sysml", "file:///test/model.sysml",
                                  "file:///test/far.sysml", "file:///elsewhere.sysml"};
  auto some_value = [&](int depth) -> boost::json::value {
    switch (random() % (depth > 0 ? 6 : 5)) {
      case 0:
        return static_cast<std::int64_t>(random() % 512) - 256;
      case 1:
        return random() % 256;
      case 2:
        return urls[random() % std::size(urls)];
      case 3:
        return nullptr;
      case 4:
        return static_cast<double>(random() % 1000) / 7;
      default:
        return boost::json::object{{"url", urls[0]}};
    }
  };
  std::vector<boost::json::value> real_types;
  for (const auto& item : done_->list->items)
    if (item.data) real_types.push_back(item.data->at("type"));
  ASSERT_FALSE(real_types.empty());
  std::size_t resolved = 0;
  for (int i = 0; i < 2000; ++i) {
    boost::json::object data;
    if (random() % 8 != 0) data["url"] = random() % 4 == 0 ? some_value(1) : urls[random() % std::size(urls)];
    if (random() % 8 != 0)
      data["type"] = random() % 4 == 0   ? some_value(1)
                     : random() % 2 == 0 ? boost::json::value(random() % 256)
                                         : real_types[random() % real_types.size()];
    if (random() % 8 != 0)
      data["index"] = random() % 4 == 0 ? some_value(1) : boost::json::value(random() % 64);
    if (random() % 4 == 0) data["extra"] = some_value(1);
    const auto resolution = resolve(data);
    EXPECT_FALSE(resolution.detail);
    EXPECT_FALSE(resolution.command);
    resolved += std::holds_alternative<lsp::MarkupContent>(resolution.documentation) ? 1 : 0;
  }
  // Random keys land on real elements now and then, and those resolve.
  EXPECT_GT(resolved, 0u);
}

TEST_F(Resolve, AClosedDocumentResolvesToNothing) {
  const boost::json::value data = *item("Engine").data;
  ASSERT_NE(documentation(resolve(data)), "<none>");
  const auto removed = done_->store->remove(lib().url());
  ASSERT_TRUE(removed);
  EXPECT_EQ(documentation(resolve(data)), "<none>");
  done_->store->insert(*removed, lib().url());
}

}  // namespace
}  // namespace norvex::sysml::ide
