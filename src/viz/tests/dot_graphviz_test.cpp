// Graphviz reads what the renderers write: every model of the shared data (the standard library, the
// training and validation models, the KerML examples) is rendered with both renderers and laid out by
// `dot -Tsvg`, which must succeed without errors. Skipped, visibly, where `dot` is not installed.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sysml.linker/tests/corpus.hpp"
#include "testing/build_paths.hpp"
#include "viz/dot.hpp"
#include "viz/tests/model_dump.hpp"

namespace norvex::sysml::viz {
namespace {

namespace fs = std::filesystem;

bool dot_installed() { return std::system("command -v dot >/dev/null 2>&1") == 0; }

std::string read_text(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

struct DotRun {
  int status = -1;
  std::string errors;
};

DotRun run_dot(const fs::path& directory, std::string_view text) {
  const fs::path input = directory / "graph.dot";
  const fs::path errors = directory / "errors.txt";
  std::ofstream(input, std::ios::binary | std::ios::trunc) << text;
  const std::string command = "dot -Tsvg -o /dev/null '" + input.string() + "' 2>'" + errors.string() + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(errors)};
}

// The warnings Graphviz gives for what the renderers write on purpose: the flat diagram names clusters in
// ltail and lhead without compound=true, and in both diagrams a cluster's name is a node's index.
bool known_warning(std::string_view line) {
  return line.starts_with("Warning:") &&
         (line.find("ltail") != std::string_view::npos || line.find("lhead") != std::string_view::npos ||
          line.find("cluster") != std::string_view::npos);
}

// Every stderr line that is not a known warning.
std::string unexpected_messages(const std::string& errors) {
  std::istringstream lines(errors);
  std::string line, unexpected;
  while (std::getline(lines, line)) {
    if (!known_warning(line)) unexpected += line + "\n";
  }
  return unexpected;
}

class GraphvizLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!dot_installed()) GTEST_SKIP() << "Graphviz `dot` is not installed: the DOT output is not checked";
    directory_ =
        fs::temp_directory_path() / ("norvex_viz_dot_" + std::to_string(::getpid()) + "_" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(directory_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!directory_.empty()) fs::remove_all(directory_, ignored);
  }

  // Renders the graph both ways and lays each out; false after the first failure.
  bool lays_out(const Graph& graph, const std::string& what) {
    for (const bool nested : {false, true}) {
      const std::string text =
          nested ? NestedRenderer().render(graph) : InterconnectionRenderer().render(graph);
      const DotRun run = run_dot(directory_, text);
      const std::string unexpected = unexpected_messages(run.errors);
      const bool failed = run.status != 0 || unexpected.find("rror") != std::string::npos;
      if (!failed) continue;
      // The text that failed stays for a look at it with Graphviz.
      const fs::path kept =
          fs::temp_directory_path() / ("norvex_viz_failed_" + std::to_string(::getpid()) + ".dot");
      std::error_code ignored;
      fs::copy_file(directory_ / "graph.dot", kept, fs::copy_options::overwrite_existing, ignored);
      ADD_FAILURE() << what << (nested ? " (nested)" : " (interconnection)") << ": exit " << run.status
                    << " (kept in " << kept.string() << ")\n"
                    << run.errors;
      return false;
    }
    return true;
  }

  fs::path directory_;
};

TEST_F(GraphvizLayout, EveryControlByteInANameIsAccepted) {
  Graph graph;
  std::string name;
  for (int byte = 0; byte < 0x20; ++byte) name += static_cast<char>(byte);
  name += "\x7F<&\">";
  const Node node = graph.nodes().create();
  graph.nodes().emplace<Identifier>(node, StringID(name));
  graph.nodes().emplace<NodeAttributes>(node, NodeAttributes{static_cast<std::uint8_t>(Types::PartUsage)});
  EXPECT_TRUE(lays_out(graph, "a part named by every control byte"));
}

TEST_F(GraphvizLayout, TheLibraryLaysOut) {
  const auto& library = sysml::testing::analysed_library();
  ASSERT_FALSE(library.documents.empty());
  TransformationContext context;
  TransformOptions options = testing::all_options();
  options.context = &context;
  for (const auto& document : library.documents) {
    Graph graph;
    transform_to(graph, *document->root(), options);
    if (!lays_out(graph, std::string(document->url().buffer()))) break;
  }
}

TEST_F(GraphvizLayout, EveryModelLaysOut) {
  const auto files = sysml::testing::model_files(fs::path(NORVEX_SHARED_DATA) / "models");
  ASSERT_FALSE(files.empty());
  TransformationContext context;
  TransformOptions options = testing::all_options();
  options.context = &context;
  for (const auto& path : files) {
    BuildFromTextOptions build;
    build.kerml = path.extension() == ".kerml";
    build.index = sysml::testing::analysed_library().index;
    build.cache = sysml::testing::analysed_library().cache;
    const BuildFromTextResult built = build_from_text(build, read_text(path));
    ASSERT_TRUE(built.document) << path;
    built.document->set_language(StringID(build.kerml ? "kerml" : "sysml"));
    Graph graph;
    transform_to(graph, *built.document->root(), options);
    if (!lays_out(graph, path.string())) break;
  }
}

}  // namespace
}  // namespace norvex::sysml::viz
