#include <gtest/gtest.h>
#include <tree_sitter/api.h>  // before parser.h, which defines the metadata record itself otherwise
#include <tree_sitter/parser.h>

#include <cstdio>
#include <cstdlib>
#include <gsl/narrow>
#include <string>
#include <unordered_set>

#if defined(NORVEX_RUNTIME_MIMALLOC)
#include <mimalloc.h>
#endif

#include "parse_helpers.hpp"

using namespace tree_sitter;
using namespace tree_sitter::testing;

namespace {

LanguageRef kerml() { return LanguageRef(tree_sitter_kerml()); }

TEST(TreeSitterNode, TextNeedsTheWholeNodeInTheSource) {
  const std::string source = "type T;";
  const auto tree = parse_kerml(source);
  const Node type = *tree.root_node().named_child(0)->named_child(0);
  EXPECT_EQ(type.text(source), "type T;");
  // The start byte lies inside the shorter source, the end byte does not.
  EXPECT_EQ(type.text("type T"), "");
  EXPECT_EQ(type.text(""), "");
}

TEST(TreeSitterNode, OrderingIsBySpanAndEqualityIsIdentity) {
  const std::string source = "type T;";
  const auto first = parse_kerml(source);
  const auto second = parse_kerml(source);
  const Node member = *first.root_node().named_child(0);
  const Node type = *member.named_child(0);
  const Node keyword = *type.child(0);
  // Same start byte: the shorter node is less.
  EXPECT_EQ(keyword.start_byte(), type.start_byte());
  EXPECT_LT(keyword, type);
  EXPECT_GT(type, keyword);
  // The same span in another tree is equivalent but not equal.
  const Node other = *second.root_node().named_child(0);
  EXPECT_EQ(member <=> other, std::weak_ordering::equivalent);
  EXPECT_NE(member, other);
  EXPECT_EQ(member, *first.root_node().named_child(0));
}

TEST(TreeSitterNode, AbsentRelativesAreEmptyOptionals) {
  const auto tree = parse_kerml("type T;");
  const Node root = tree.root_node();
  EXPECT_FALSE(root.parent().has_value());
  EXPECT_FALSE(root.next_sibling().has_value());
  EXPECT_FALSE(root.child(99).has_value());
  EXPECT_FALSE(root.child_by_field_name("nosuchfield").has_value());
  EXPECT_FALSE(root.field_name_for_child(99).has_value());
  EXPECT_TRUE(root.child_by_field_name("children").has_value());
}

TEST(TreeSitterPlainRecords, PointsAndRangesCompare) {
  EXPECT_EQ((TSPoint{1, 2}), (TSPoint{1, 2}));
  EXPECT_LT((TSPoint{1, 9}), (TSPoint{2, 0}));
  EXPECT_LT((TSPoint{1, 2}), (TSPoint{1, 3}));
  // Ranges compare by bytes only.
  const TSRange a{TSPoint{0, 0}, TSPoint{0, 5}, 0, 5};
  const TSRange b{TSPoint{7, 1}, TSPoint{8, 2}, 0, 5};
  const TSRange c{TSPoint{0, 0}, TSPoint{0, 6}, 0, 6};
  EXPECT_EQ(a, b);
  EXPECT_LT(a, c);
  EXPECT_GT((TSRange{TSPoint{}, TSPoint{}, 1, 2}), c);
}

TEST(TreeSitterLanguage, LookupsOfUnknownNamesAreEmpty) {
  const LanguageRef language = kerml();
  EXPECT_FALSE(language.symbol_for_name("NoSuchNode", true).has_value());
  EXPECT_FALSE(language.field_id_for_name("noSuchField").has_value());
  EXPECT_FALSE(language.field_name_for_id(FieldId{0}).has_value());
  const auto target = language.field_id_for_name("target");
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(language.field_name_for_id(*target), "target");
  const auto end = language.symbol_for_name("end", false);
  ASSERT_TRUE(end.has_value());
  EXPECT_NE(static_cast<std::uint16_t>(*end), 0);
}

TEST(TreeSitterLanguage, SymbolKinds) {
  const LanguageRef language = kerml();
  EXPECT_EQ(language.symbol_type(Symbol{0xFFFF}), TSSymbolTypeRegular);
  EXPECT_EQ(language.symbol_type(Symbol{0xFFFE}), TSSymbolTypeAuxiliary);
  EXPECT_EQ(language.symbol_type(*language.symbol_for_name("Type", true)), TSSymbolTypeRegular);
  EXPECT_EQ(language.symbol_type(*language.symbol_for_name(";", false)), TSSymbolTypeAnonymous);
}

TEST(TreeSitterLanguage, LengthsBeyondThirtyTwoBitsAreRefused) {
  const LanguageRef language = kerml();
  const char text[] = "x";
  // The view is never read: the length is refused before the runtime is called.
  const std::string_view huge(text, std::size_t{1} << 33);
  EXPECT_THROW((void)language.symbol_for_name(huge, true), gsl::narrowing_error);
  EXPECT_THROW((void)language.field_id_for_name(huge), gsl::narrowing_error);
  Parser parser;
  ASSERT_TRUE(parser.set_language(language));
  EXPECT_THROW((void)parser.parse_string(huge), gsl::narrowing_error);
}

TEST(TreeSitterSpan, CheckedAccessReportsIndexAndSize) {
  const int values[] = {1, 2};
  const Span<const int> span(std::span<const int>(values, 2));
  EXPECT_EQ(span.at(1), 2);
  try {
    (void)span.at(5);
    FAIL() << "no exception";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "Index 5 is out of bounds for size 2");
  }
  EXPECT_THROW((void)span.at(2), std::out_of_range);
  const auto tree = parse_kerml("type T;");
  const auto text = tree.root_node().string();
  EXPECT_THROW((void)text.at(text.size()), std::out_of_range);
  EXPECT_EQ(text.at(0), '(');
}

#if defined(NORVEX_RUNTIME_MIMALLOC)
void* underlying_malloc(std::size_t size) { return mi_malloc(size); }
void* underlying_calloc(std::size_t count, std::size_t size) { return mi_calloc(count, size); }
void* underlying_realloc(void* memory, std::size_t size) { return mi_realloc(memory, size); }
void underlying_free(void* memory) { mi_free(memory); }

// The runtime allocates with mimalloc, and linking it leaves the process's own malloc and operator new
// alone.
TEST(TreeSitterAllocator, RuntimeUsesMimallocAndTheProcessKeepsItsOwnAllocators) {
  const auto tree = parse_kerml("type T;");
  const auto text = tree.root_node().string();
  EXPECT_TRUE(mi_is_in_heap_region(text.data()));
  void* plain = std::malloc(64);
  EXPECT_FALSE(mi_is_in_heap_region(plain));
  std::free(plain);
  void* object = ::operator new(64);
  EXPECT_FALSE(mi_is_in_heap_region(object));
  ::operator delete(object);
}

// Exhaustion under an address-space limit throws std::bad_alloc to the caller, in a child program that
// links the wrapper and uses the runtime, as every user of the wrapper does. (Sanitizer builds keep the
// C library's allocator for the runtime and have allocators of their own.)
TEST(TreeSitterAllocator, BadAllocUnderAnAddressSpaceLimitReachesTheCaller) {
  const std::string command =
      std::string(NORVEX_TEST_PROGRAM_DIR) + "/norvex_tree_sitter_allocate_beyond_limit 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << output;
  EXPECT_EQ(output, "bad_alloc\n");
}
#else
void* underlying_malloc(std::size_t size) { return std::malloc(size); }
void* underlying_calloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }
void* underlying_realloc(void* memory, std::size_t size) { return std::realloc(memory, size); }
void underlying_free(void* memory) { std::free(memory); }
#endif

std::unordered_set<void*>* freed_blocks = nullptr;
void recording_free(void* memory) {
  if (freed_blocks != nullptr && memory != nullptr) freed_blocks->insert(memory);
  underlying_free(memory);
}

// What the runtime hands to the caller goes back through the runtime's installed release
// function, not the C library's free: otherwise an installed allocator gets foreign blocks.
TEST(TreeSitterAllocator, OwnedSpansReleaseThroughTheInstalledFunction) {
  std::unordered_set<void*> freed;
  freed_blocks = &freed;
  set_allocator(underlying_malloc, underlying_calloc, underlying_realloc, recording_free);
  void* text_block = nullptr;
  void* ranges_block = nullptr;
  {
    auto tree = parse_kerml("type T;");
    const auto text = tree.root_node().string();
    const auto ranges = tree.included_ranges();
    text_block = text.data();
    ranges_block = ranges.data();
  }
  set_allocator(underlying_malloc, underlying_calloc, underlying_realloc, underlying_free);
  freed_blocks = nullptr;
  ASSERT_NE(text_block, nullptr);
  ASSERT_NE(ranges_block, nullptr);
  EXPECT_TRUE(freed.contains(text_block));
  EXPECT_TRUE(freed.contains(ranges_block));
}

TEST(TreeSitterCursor, MoveLeavesNothingBehindAndAssignmentSwaps) {
  const auto tree = parse_kerml("type A; type B;");
  TreeCursor first(tree.root_node());
  ASSERT_TRUE(first.goto_first_child());
  TreeCursor second(tree.root_node());
  ASSERT_TRUE(second.goto_last_child());
  const Node first_node = first.current_node();
  const Node second_node = second.current_node();
  ASSERT_NE(first_node, second_node);

  first = std::move(second);
  EXPECT_EQ(first.current_node(), second_node);
  EXPECT_EQ(second.current_node(), first_node);

  TreeCursor moved(std::move(first));
  EXPECT_EQ(moved.current_node(), second_node);
  EXPECT_EQ(first.raw()->tree, nullptr);
  EXPECT_EQ(moved.current_field_name(), "children");
}

TEST(TreeSitterTree, CopyAssignmentOfTheSameTreeChangesNothing) {
  auto tree = parse_kerml("type T;");
  TSTree* const pointer = tree.get();
  auto& self = tree;
  tree = self;
  EXPECT_EQ(tree.get(), pointer);
  Tree copy(tree);
  EXPECT_NE(copy.get(), pointer);
  Tree other = parse_kerml("type U;");
  other = copy;
  EXPECT_EQ(
      other.root_node().named_child(0)->named_child(0)->child_by_field_name("declaredName")->text("type T;"),
      "T");
}

TEST(TreeSitterParser, NoLanguageOrCancellationGivesNoTree) {
  Parser parser;
  EXPECT_FALSE(parser.parse_string("type T;").has_value());
  ASSERT_TRUE(parser.set_language(kerml()));
  ASSERT_TRUE(parser.parse_string("type T;").has_value());
  const std::size_t cancelled = 1;
  parser.set_cancellation_flag(&cancelled);
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "type T" + std::to_string(i) + ";\n";
  EXPECT_FALSE(parser.parse_string(text).has_value());
  parser.set_cancellation_flag(nullptr);
  parser.reset();
  EXPECT_TRUE(parser.parse_string(text).has_value());
}

TEST(TreeSitterParser, LoggerReceivesOnlyNonEmptyMessages) {
  std::vector<std::string> messages;
  Logger logger = [&](TSLogType, std::string_view message) { messages.emplace_back(message); };
  detail::logger_trampoline(&logger, TSLogTypeParse, "");
  detail::logger_trampoline(&logger, TSLogTypeLex, "skip");
  EXPECT_EQ(messages, std::vector<std::string>{"skip"});

  Logger empty;
  EXPECT_THROW(detail::logger_trampoline(&empty, TSLogTypeParse, "x"), std::bad_function_call);

  Parser parser;
  ASSERT_TRUE(parser.set_language(kerml()));
  EXPECT_EQ(parser.logger(), nullptr);
  parser.set_logger(logger);
  ASSERT_NE(parser.logger(), nullptr);
  messages.clear();
  (void)parser.parse_string("type T;");
  EXPECT_FALSE(messages.empty());
  parser.set_logger({});
  EXPECT_EQ(parser.logger(), nullptr);
}

struct QueryErrorCase {
  std::string_view source;
  TSQueryError kind;
  std::uint64_t row;
  std::uint64_t column;
  std::string_view message;
};

const QueryErrorCase kQueryErrors[] = {
    {"(Type)\n)", TSQueryErrorSyntax, 1, 0, ")\n^"},
    {"(Type)\n    )", TSQueryErrorSyntax, 1, 4, "    )\n    ^"},
    {"(Type)\n(NoSuchNode)", TSQueryErrorNodeType, 1, 1, "NoSuchNode"},
    {"(Type no-such-field: (NAME))", TSQueryErrorField, 0, 6, "no-such-field"},
    {"((Type) @a (#eq? @b x))", TSQueryErrorCapture, 0, 18, "b"},
    // The last line holds an offset at the very end of the text.
    {"(Type", TSQueryErrorSyntax, 0, 5, "(Type\n     ^"},
};

void PrintTo(const QueryErrorCase& c, std::ostream* os) { *os << c.source; }

class TreeSitterQueryError : public ::testing::TestWithParam<QueryErrorCase> {};

TEST_P(TreeSitterQueryError, LocatesAndDescribesTheError) {
  const QueryErrorCase& c = GetParam();
  const auto query = Query::create(kerml(), c.source);
  ASSERT_FALSE(query.has_value()) << c.source;
  EXPECT_EQ(query.error().kind, c.kind) << c.source;
  EXPECT_EQ(query.error().row, c.row) << c.source;
  EXPECT_EQ(query.error().column, c.column) << c.source;
  EXPECT_EQ(query.error().message, c.message) << c.source;
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeSitterQueryError, ::testing::ValuesIn(kQueryErrors));

TEST(TreeSitterQuery, LanguageOutsideTheSupportedVersionsIsRefused) {
  TSLanguage old = *tree_sitter_kerml();
  old.abi_version = 12;
  const auto query = Query::create(LanguageRef(&old), "(Type)");
  ASSERT_FALSE(query.has_value());
  EXPECT_EQ(query.error().kind, TSQueryErrorLanguage);
  EXPECT_EQ(query.error().row, 0u);
  EXPECT_EQ(query.error().column, 0u);
  EXPECT_EQ(query.error().offset, 0u);
  EXPECT_EQ(query.error().message, "Incompatible language version 12. Expected minimum 13, maximum 15");
}

TEST(TreeSitterParser, LanguageOutsideTheSupportedVersionsIsRefused) {
  TSLanguage old = *tree_sitter_kerml();
  old.abi_version = 12;
  Parser parser;
  EXPECT_FALSE(parser.set_language(LanguageRef(&old)));
  EXPECT_FALSE(parser.language().has_value());
  EXPECT_TRUE(parser.set_language(kerml()));
  EXPECT_EQ(parser.language()->get(), tree_sitter_kerml());
}

// Broken contracts end the process instead of returning a null handle or reading out of range.
TEST(TreeSitterContractsDeathTest, NullTreeAndQueryIndexOutOfRangeAreFatal) {
  EXPECT_DEATH(Tree(static_cast<TSTree*>(nullptr)), "Precondition failed");
  auto query = Query::create(kerml(), "(Type) @type");
  ASSERT_TRUE(query.has_value());
  EXPECT_DEATH((void)query->capture_name_for_id(1), "Precondition failed");
  EXPECT_DEATH((void)query->is_pattern_rooted(1), "Precondition failed");
  EXPECT_EQ(query->capture_name_for_id(0), "type");
}

TEST(TreeSitterQuery, MatchesCaptureNodes) {
  const std::string source = "type A; type B;";
  const auto tree = parse_kerml(source);
  auto query = Query::create(kerml(), "(Type declaredName: (NAME) @name)");
  ASSERT_TRUE(query.has_value());
  EXPECT_EQ(query->capture_name_for_id(0), "name");
  QueryCursor cursor;
  EXPECT_FALSE(cursor.set_byte_range(5, 2));
  cursor.exec(*query, tree.root_node());
  std::vector<std::string> names;
  while (const auto match = cursor.next_match())
    names.emplace_back(Node(match->captures.at(0).node).text(source));
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
}

// The runtime reads the options of an exec with a time-out again while matches are walked, so they
// must live as long as the cursor, also across a move of the cursor (ASan reports a use after
// return or after free otherwise). A generous time-out finds every match.
TEST(TreeSitterQuery, TimedOutCursorKeepsItsOptionsWhileMatchesAreWalked) {
  std::string source;
  for (int i = 0; i < 300; ++i) source += "type T" + std::to_string(i) + ";\n";
  const auto tree = parse_kerml(source);
  auto query = Query::create(kerml(), "(Type declaredName: (NAME) @name)");
  ASSERT_TRUE(query.has_value());
  QueryCursor cursor;
  cursor.set_timeout_micros(60'000'000);
  cursor.exec(*query, tree.root_node());
  std::size_t matches = 0;
  for (; matches < 10 && cursor.next_match(); ++matches) {
  }
  QueryCursor moved(std::move(cursor));
  while (moved.next_match()) ++matches;
  EXPECT_EQ(matches, 300u);

  // Options given by the caller are copied as well: the caller's record may go before the walk.
  std::uint64_t calls = 0;
  QueryCursor with_options;
  {
    const TSQueryCursorOptions options{&calls, [](TSQueryCursorState* state) {
                                         ++*static_cast<std::uint64_t*>(state->payload);
                                         return false;
                                       }};
    with_options.exec_with_options(*query, tree.root_node(), options);
  }
  matches = 0;
  while (with_options.next_match()) ++matches;
  EXPECT_EQ(matches, 300u);
  EXPECT_GT(calls, 0u);
}

}  // namespace
