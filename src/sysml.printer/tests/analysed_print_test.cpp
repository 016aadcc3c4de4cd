// Semantic analysis adds implied relationships, members and names to a model; the printer writes only
// what the model was built from, so an analysed model prints as its unanalysed twin (built, like the
// analysed one, without notes): the standard library, every shared model analysed against it, and small
// texts that show where analysis used to leak into the printout.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sysml.linker/tests/corpus.hpp"
#include "sysml.printer/tests/round_trip.hpp"
#include "sysml.sema/tests/analysed_library.hpp"

namespace norvex::sysml {
namespace {

using testing::build_text;
using testing::print_model;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// The first line where the printouts differ, or nothing.
std::optional<std::string> first_difference(std::string_view built, std::string_view analysed) {
  std::size_t start = 0;
  std::size_t row = 1;
  while (start < built.size() || start < analysed.size()) {
    const std::size_t end_built = std::min(built.find('\n', start), built.size());
    const std::size_t end_analysed = std::min(analysed.find('\n', start), analysed.size());
    const std::string_view line_built = built.substr(start, end_built - start);
    const std::string_view line_analysed =
        analysed.substr(std::min(start, analysed.size()), end_analysed - std::min(start, analysed.size()));
    if (line_built != line_analysed)
      return fmt::format("line {}: '{}' became '{}'", row, line_built, line_analysed);
    start = end_built + 1;
    ++row;
  }
  return std::nullopt;
}

// The printout of the text built alone and of the same text analysed against the library, or the error
// that printing raised.
std::string print_or_error(const Element& root, bool kerml) {
  try {
    return print_model(root, kerml);
  } catch (const std::exception& error) {
    return fmt::format("printing failed: {}", error.what());
  }
}

TEST(AnalysedPrinting, TheLibraryPrintsAsBuilt) {
  const auto& library = testing::analysed_library();
  const auto files = testing::model_files(std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library");
  ASSERT_EQ(files.size(), library.documents.size());
  std::size_t failures = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const bool kerml = files[i].extension() == ".kerml";
    const auto built = build_text(read_text(files[i]), kerml, false);
    const std::string expected = print_or_error(built.root(), kerml);
    const std::string printed = print_or_error(*library.documents[i]->root(), kerml);
    if (auto different = first_difference(expected, printed)) {
      if (failures++ < 10) ADD_FAILURE() << files[i] << ": " << *different;
    }
  }
  EXPECT_EQ(failures, 0u) << "of " << files.size() << " files";
}

TEST(AnalysedPrinting, EveryModelPrintsAsBuilt) {
  const auto files = testing::model_files(std::filesystem::path(NORVEX_SHARED_DATA) / "models");
  ASSERT_FALSE(files.empty());
  std::size_t failures = 0;
  for (const auto& path : files) {
    const bool kerml = path.extension() == ".kerml";
    const std::string text = read_text(path);
    const auto built = build_text(text, kerml, false);
    BuildFromTextOptions options;
    options.kerml = kerml;
    options.index = testing::analysed_library().index;
    options.cache = testing::analysed_library().cache;
    const BuildFromTextResult analysed = build_from_text(options, text);
    if (!analysed.document) {
      if (failures++ < 10) ADD_FAILURE() << path << ": not built";
      continue;
    }
    const std::string expected = print_or_error(built.root(), kerml);
    const std::string printed = print_or_error(*analysed.document->root(), kerml);
    if (auto different = first_difference(expected, printed)) {
      if (failures++ < 10) ADD_FAILURE() << path << ": " << *different;
    }
  }
  EXPECT_EQ(failures, 0u) << "of " << files.size() << " files";
}

// Analysis gives the ends of an n-ary connection or association that have a cross multiplicity implied
// members of their own; with nothing written in them, they still print without a body.
TEST(AnalysedPrinting, ImpliedMembersAloneLeaveTheBodyEmpty) {
  struct Case {
    std::string_view name;
    bool kerml;
    std::string_view text;
  };
  const std::vector<Case> cases{
      {"n-ary connection definition", false,
       "part def A;\nconnection def C {\n    end [0..1] part a : A;\n    end [1] part b : A;\n    end part c "
       ": A;\n}\n"},
      {"n-ary association", true,
       "class A;\nassoc R {\n    end [0..1] feature a : A;\n    end feature b : A;\n    end feature c : "
       "A;\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildFromTextOptions options;
    options.kerml = c.kerml;
    options.index = testing::analysed_library().index;
    options.cache = testing::analysed_library().cache;
    const BuildFromTextResult analysed = build_from_text(options, c.text);
    ASSERT_TRUE(analysed.success);
    EXPECT_EQ(print_or_error(*analysed.document->root(), c.kerml), c.text);
  }
}

}  // namespace
}  // namespace norvex::sysml
