// Every model of the shared data (the standard library, the training and validation models, the KerML
// examples) transforms with every option on, and leaves a graph whose invariants hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sysml.linker/tests/corpus.hpp"
#include "viz/tests/model_dump.hpp"

namespace norvex::sysml::viz {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// Transforms the root into a graph of its own and into the shared one, through one reused context;
// the error text, or nothing.
std::optional<std::string> transform_checked(const Element& root, Graph& shared,
                                             TransformationContext& context) {
  try {
    TransformOptions options = testing::all_options();
    options.context = &context;
    Graph graph;
    transform_to(graph, root, options);
    graph.check_invariants();
    transform_to(shared, root, options);
    return std::nullopt;
  } catch (const std::exception& error) {
    return error.what();
  }
}

TEST(WholeData, TheLibraryTransforms) {
  const auto& library = sysml::testing::analysed_library();
  ASSERT_FALSE(library.documents.empty());
  Graph shared;
  TransformationContext context;
  std::size_t failures = 0;
  for (const auto& document : library.documents) {
    if (auto error = transform_checked(*document->root(), shared, context)) {
      if (failures++ < 10) ADD_FAILURE() << document->url().buffer() << ": " << *error;
    }
  }
  shared.check_invariants();
  EXPECT_EQ(failures, 0u) << "of " << library.documents.size() << " documents";
  EXPECT_GT(shared.nodes().entities().alive(), library.documents.size());
}

TEST(WholeData, EveryModelTransforms) {
  const auto files = sysml::testing::model_files(std::filesystem::path(NORVEX_SHARED_DATA) / "models");
  ASSERT_FALSE(files.empty());
  Graph shared;
  TransformationContext context;
  std::size_t failures = 0;
  for (const auto& path : files) {
    BuildFromTextOptions options;
    options.kerml = path.extension() == ".kerml";
    options.index = sysml::testing::analysed_library().index;
    options.cache = sysml::testing::analysed_library().cache;
    const BuildFromTextResult built = build_from_text(options, read_text(path));
    if (!built.document) {
      if (failures++ < 10) ADD_FAILURE() << path << ": not built";
      continue;
    }
    // Built from text alone, the document is "plaintext"; the graph's printer reads the language.
    built.document->set_language(StringID(options.kerml ? "kerml" : "sysml"));
    if (auto error = transform_checked(*built.document->root(), shared, context)) {
      if (failures++ < 10) ADD_FAILURE() << path << ": " << *error;
    }
    // Clearing between documents keeps the shared graph and its document small.
    shared.clear();
  }
  EXPECT_EQ(failures, 0u) << "of " << files.size() << " files";
}

}  // namespace
}  // namespace norvex::sysml::viz
