// The real standard library and example models analysed by the corpus program.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sysml.sema/tests/run_program.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::testing {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(AnalyseCorpus, TheLibraryAndEveryExampleDirectoryAnalyseWithoutSupertypeOrInternalErrors) {
  const std::string output =
      run_program(fmt::format("{}/norvex_sysml_sema_analyse_corpus {}/sysml.library {}/models 2>&1",
                              NORVEX_TEST_PROGRAM_DIR, NORVEX_SHARED_DATA, NORVEX_SHARED_DATA));
  EXPECT_THAT(output, HasSubstr("standard-library cache: complete"));
  EXPECT_THAT(output, Not(HasSubstr("implicit-supertype")));
  EXPECT_THAT(output, Not(HasSubstr("internal-error")));
  EXPECT_THAT(output, HasSubstr("library, second run diagnostics: none"));
  EXPECT_THAT(output,
              HasSubstr("library, invalidated: 0 implied relationships, 0 elements not in state none"));
  EXPECT_THAT(output, HasSubstr("18918 references, 0 resolved, 0 failed, 18918 not attempted"));
  // Every library reference is attempted; what fails stands inside expressions, which need result typing.
  EXPECT_THAT(output, HasSubstr("library: 94 documents, 18918 references"));
  EXPECT_THAT(output, HasSubstr(", 0 not attempted"));
  // Every library reference resolves, `source` and `target` of Occurrences::InsideOf included, which
  // SpaceLink has already redefined.
  EXPECT_THAT(output, HasSubstr("library: 94 documents, 18918 references, 18918 resolved, 0 failed"));
  EXPECT_THAT(output, HasSubstr("library failed references: none"));
  EXPECT_THAT(output, HasSubstr("syntax diagnostics: 0"));
  EXPECT_THAT(output, HasSubstr("unexpected diagnostics: 0"));
}

}  // namespace
}  // namespace norvex::sysml::testing
