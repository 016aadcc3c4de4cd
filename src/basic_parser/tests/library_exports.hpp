#pragma once
// The names that the standard library's files export: the declared names and short names of each
// file's top-level elements, read from the files' syntax trees. Tests and benchmarks of the static index
// make one document per file exporting these names, as the builder will.

#include <algorithm>
#include <boost/url/url.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/build_paths.hpp"
#include "tree_sitter/languages.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex::testing {

struct LibraryFile {
  std::string url;
  std::vector<std::string> names;
};

inline std::vector<LibraryFile> standard_library_exports() {
  namespace fs = std::filesystem;
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(NORVEX_SHARED_DATA) / "sysml.library")) {
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".sysml" || extension == ".kerml"))
      paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());

  std::vector<LibraryFile> files;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();

    tree_sitter::Parser parser;
    parser.set_language(
        tree_sitter::LanguageRef(path.extension() == ".kerml" ? tree_sitter_kerml() : tree_sitter_sysml()));
    const auto tree = parser.parse_string(text);
    if (!tree) continue;

    boost::urls::url url("file://");
    url.set_path(path.string());
    LibraryFile file{std::string(url.buffer()), {}};
    const auto root = tree->root_node();
    for (std::uint32_t i = 0; i < root.named_child_count(); ++i) {
      auto member = root.named_child(i);
      if (!member) continue;
      const auto element = member->child_by_field_name("target").value_or(*member);
      for (const char* field : {"declaredName", "declaredShortName"})
        if (const auto name = element.child_by_field_name(field)) file.names.emplace_back(name->text(text));
    }
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace norvex::testing
