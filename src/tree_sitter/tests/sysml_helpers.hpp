#pragma once

#include "parse_helpers.hpp"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tree_sitter::testing {

inline Tree parse_sysml(std::string_view text) {
  Parser parser;
  if (!parser.set_language(LanguageRef(tree_sitter_sysml()))) throw std::runtime_error("language refused");
  auto tree = parser.parse_string(text);
  if (!tree) throw std::runtime_error("no tree");
  return std::move(*tree);
}

// Every .sysml file below a directory of the shared data, in a stable order.
inline std::vector<std::filesystem::path> sysml_files(const std::filesystem::path &directory) {
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(directory))
    if (entry.is_regular_file() && entry.path().extension() == ".sysml") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

} // namespace tree_sitter::testing
