#pragma once

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "parse_helpers.hpp"

namespace tree_sitter::testing {

inline Tree parse_sysml(std::string_view text) { return parse_with(tree_sitter_sysml(), text); }

// Every .sysml file below a directory of the shared data, in a stable order.
inline std::vector<std::filesystem::path> sysml_files(const std::filesystem::path& directory) {
  return files_with_extension(directory, ".sysml");
}

}  // namespace tree_sitter::testing
