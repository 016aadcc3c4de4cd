// The real standard library: the cache filled from its static index, and the corpus program that links
// the library and each example directory against it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.linker/tests/link_fixture.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class StandardLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    documents = new std::vector<Ref<SysMLDocument>>(load_documents(
        std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library", DocumentTier::StandardLibrary, *syntax));
    index = new StaticIndex();
    for (const auto& document : *documents) index->insert(*document);
  }
  static void TearDownTestSuite() {
    delete index;
    untie(*documents);
    delete documents;
    delete syntax;
  }

  static inline DiagnosticList* syntax = new DiagnosticList();
  static inline std::vector<Ref<SysMLDocument>>* documents = nullptr;
  static inline StaticIndex* index = nullptr;
};

// The library's documents indexed from four threads at once, each in its own order, give the index that
// one thread gives: one entry per exported name, its first symbol the one inserted first.
TEST_F(StandardLibraryTest, IndexingFromSeveralThreadsGivesOneEntryPerName) {
  StaticIndex parallel;
  {
    std::vector<std::jthread> workers;
    for (std::size_t t = 0; t < 4; ++t)
      workers.emplace_back([&, t] {
        for (std::size_t i = 0; i < documents->size(); ++i)
          parallel.insert(*(*documents)[(i + t * 17) % documents->size()]);
      });
  }
  EXPECT_EQ(parallel.size(), index->size());
  std::size_t names = 0;
  for (const auto& document : *documents)
    for (const auto& [name, node] : document->exported_names()) {
      ++names;
      EXPECT_EQ(parallel.count(name), index->count(name)) << name.view();
      auto first = parallel.lookup(name);
      ASSERT_TRUE(first) << name.view();
      // Several documents exporting one name race for first place; a single one must be the answer.
      if (index->count(name) == 1) EXPECT_EQ(first->symbol, index->lookup(name)->symbol) << name.view();
    }
  EXPECT_GE(names, index->size());
  EXPECT_GT(index->size(), 90u);
}

TEST_F(StandardLibraryTest, TheCacheFromTheIndexIsCompleteAndMatchesTheTablesByName) {
  EXPECT_THAT(syntax->diagnostics(), IsEmpty());
  stdlib::Cached cache(*index);
  ASSERT_TRUE(cache.all_complete());
  EXPECT_TRUE(cache.update(*index));

  auto matches = [](OptionalNodeRef<Element> element, stdlib::NameSegments name) {
    return element && element->matches_qualified_name(name);
  };
#define NORVEX_CHECK_NAMED(index, accessor, Kind) \
  EXPECT_TRUE(matches(cache.accessor(), stdlib::Cached::accessor##_qualified_name())) << #accessor;
  NORVEX_STDLIB_NAMED_ENTRIES(NORVEX_CHECK_NAMED)
#undef NORVEX_CHECK_NAMED
  for (std::size_t i = 0; i < cache.metaclasses().size(); ++i)
    EXPECT_TRUE(matches(cache.metaclasses()[i], stdlib::Cached::metaclass_paths()[i])) << i;
  for (std::size_t i = 0; i < cache.implicit_supertypes().size(); ++i)
    EXPECT_TRUE(matches(cache.implicit_supertypes()[i], stdlib::implicit_supertype_qualified_names()[i]))
        << i;
  for (std::size_t i = 0; i < cache.operator_functions().size(); ++i)
    EXPECT_TRUE(
        matches(cache.operator_functions()[i], stdlib::Cached::operator_function_qualified_names()[i]))
        << i;
  std::size_t literals = 0;
#define NORVEX_CHECK_ENUMERATION(index, first, count, plural, singular, ModelEnum) \
  for (std::size_t i = 0; i < (count); ++i) {                                      \
    auto enumeration = stdlib::Cached::singular##_qualified_name();                \
    std::vector<std::string_view> name(enumeration.begin(), enumeration.end());    \
    name.push_back(stdlib::Cached::enumeration_literal_names()[(first) + i]);      \
    literals += matches(cache.plural()[i], name) ? 1 : 0;                          \
  }
  NORVEX_STDLIB_ENUMERATIONS(NORVEX_CHECK_ENUMERATION)
#undef NORVEX_CHECK_ENUMERATION
  EXPECT_EQ(literals, stdlib::Cached::enumeration_literal_names().size());

  // A cache made before the library was indexed fills from a later update.
  StaticIndex empty;
  stdlib::Cached late(empty);
  EXPECT_FALSE(late.all_complete());
  EXPECT_FALSE(late.anything());
  EXPECT_TRUE(late.update(*index));
  EXPECT_EQ(late.anything(), cache.anything());
}

TEST(LinkCorpus, LinksTheLibraryAndEveryExampleDirectoryWithReferenceErrorsOnly) {
  const std::string command =
      fmt::format("{}/norvex_sysml_linker_link_corpus {}/sysml.library {}/models 2>&1",
                  NORVEX_TEST_PROGRAM_DIR, NORVEX_SHARED_DATA, NORVEX_SHARED_DATA);
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << output;
  EXPECT_THAT(output, HasSubstr("standard-library cache: complete"));
  EXPECT_THAT(output, HasSubstr("library: 94 documents"));
  EXPECT_THAT(output, HasSubstr("sysml-training: 100 documents"));
  EXPECT_THAT(output, HasSubstr("0 not attempted"));
  EXPECT_THAT(output, HasSubstr("syntax diagnostics: 0"));
  EXPECT_THAT(output, HasSubstr("unexpected diagnostics: 0"));
}

}  // namespace
}  // namespace norvex::sysml::testing
