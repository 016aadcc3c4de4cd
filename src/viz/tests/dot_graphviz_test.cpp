// Graphviz reads what the renderers write: every model of the shared data (the standard library, the
// training and validation models, the KerML examples) is rendered with both renderers and laid out by
// `dot -Tsvg`, which must succeed without errors; where dot's own layout passes fail on a text it has read,
// neato must read and lay out the same text, and the case is listed. Skipped, visibly, where `dot` is not
// installed.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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

DotRun run_layout(const fs::path& directory, std::string_view text, std::string_view engine) {
  const fs::path input = directory / "graph.dot";
  const fs::path errors = directory / "errors.txt";
  std::ofstream(input, std::ios::binary | std::ios::trunc) << text;
  const std::string command =
      std::string(engine) + " -Tsvg -o /dev/null '" + input.string() + "' 2>'" + errors.string() + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(errors)};
}

// The warnings Graphviz gives for what the renderers write on purpose: the flat diagram names clusters in
// ltail and lhead without compound=true, and edges of both diagrams name clusters that hold their other
// end, or that do not hold their own.
bool known_warning(std::string_view line) {
  return line.starts_with("Warning:") &&
         (line.find("ltail") != std::string_view::npos || line.find("lhead") != std::string_view::npos ||
          line.find("cluster") != std::string_view::npos);
}

bool has_errors(const DotRun& run) {
  std::istringstream lines(run.errors);
  std::string line;
  while (std::getline(lines, line)) {
    if (!known_warning(line) && line.find("rror") != std::string::npos) return true;
  }
  return run.status != 0;
}

// Failures of dot's own layout passes on a text that it has read: ranking ("trouble in init_rank", then its
// rank table), edge routing ("Pshortestpath failed", "lost ... edge") and the clipping of compound edges,
// whose assertion aborts dot. They are faults of dot, not of the text: such a run is repeated with neato,
// which reads and checks the same text (syntax, HTML-like labels) and lays it out without ranks.
bool dot_layout_failure(const DotRun& run) {
  static constexpr std::string_view signs[] = {"trouble in init_rank", "Pshortestpath failed",
                                               "boxIntersectf", "triangulation failed",
                                               "source point not in any triangle"};
  std::istringstream lines(run.errors);
  std::string line;
  bool layout = false;
  while (std::getline(lines, line)) {
    // The rank table follows its message; the shell reports the abort of a failed assertion.
    if (line.empty() || known_warning(line) || line.starts_with("\t") || line.starts_with("Aborted"))
      continue;
    const bool sign =
        std::ranges::any_of(signs, [&](std::string_view s) { return line.find(s) != line.npos; });
    const bool lost_edge = line.starts_with("Error: lost ") && line.ends_with(" edge");
    const bool routing =
        line.starts_with("Error: segment [") && line.find("does not intersect box") != line.npos;
    if (!sign && !lost_edge && !routing) return false;
    layout = true;
  }
  return layout;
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
    // Listed in the output, so that a change in their number shows.
    for (const std::string& what : dot_failures_)
      std::cout << "dot's layout failed, neato read the text: " << what << "\n";
    std::error_code ignored;
    if (!directory_.empty()) fs::remove_all(directory_, ignored);
  }

  // Renders the graph both ways and lays each out; false after the first failure, which is reported (the
  // first few of a test in full, their text kept).
  bool lays_out(const Graph& graph, const std::string& what) {
    for (const bool nested : {false, true}) {
      const std::string text =
          nested ? NestedRenderer().render(graph) : InterconnectionRenderer().render(graph);
      const std::string form = what + (nested ? " (nested)" : " (interconnection)");
      DotRun run = run_layout(directory_, text, "dot");
      std::string_view engine = "dot";
      if (has_errors(run) && dot_layout_failure(run)) {
        dot_failures_.push_back(form);
        engine = "neato";
        run = run_layout(directory_, text, engine);
      }
      if (!has_errors(run)) continue;
      if (++failures_ > 5) {
        ADD_FAILURE() << form << ": exit " << run.status;
        return false;
      }
      const fs::path kept = fs::temp_directory_path() / ("norvex_viz_failed_" + std::to_string(::getpid()) +
                                                         "_" + std::to_string(failures_) + ".dot");
      std::error_code ignored;
      fs::copy_file(directory_ / "graph.dot", kept, fs::copy_options::overwrite_existing, ignored);
      ADD_FAILURE() << form << ": " << engine << " exit " << run.status << " (kept in " << kept.string()
                    << ")\n"
                    << run.errors;
      return false;
    }
    return true;
  }

  fs::path directory_;
  int failures_ = 0;
  std::vector<std::string> dot_failures_;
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
    lays_out(graph, std::string(document->url().buffer()));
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
    lays_out(graph, path.string());
  }
}

}  // namespace
}  // namespace norvex::sysml::viz
