#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "testing/build_paths.hpp"
#include "tree_sitter/languages.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace tree_sitter::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

inline Tree parse_with(const TSLanguage* language, std::string_view text) {
  Parser parser;
  if (!parser.set_language(LanguageRef(language))) throw std::runtime_error("language refused");
  auto tree = parser.parse_string(text);
  if (!tree) throw std::runtime_error("no tree");
  return std::move(*tree);
}

inline Tree parse_kerml(std::string_view text) { return parse_with(tree_sitter_kerml(), text); }

// Every file with the given extension below a directory, in a stable order.
inline std::vector<std::filesystem::path> files_with_extension(const std::filesystem::path& directory,
                                                               std::string_view extension) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

inline std::string sexp(const Node& node) {
  auto text = node.string();
  return std::string(text.data(), text.size());
}

// One case of a corpus file: a name between two lines of ten or more "=", the input, a line of "---", and the
// expected S-expression of the whole tree.
struct CorpusCase {
  std::string file;
  std::string name;
  std::string input;
  std::string expected;
};

inline void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.file << ": " << c.name; }

inline bool is_rule(std::string_view line, char c, std::size_t minimum) {
  return line.size() >= minimum && std::all_of(line.begin(), line.end(), [c](char x) { return x == c; });
}

inline std::vector<CorpusCase> read_corpus(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<CorpusCase> cases;
  for (const auto& file : files) {
    std::vector<std::string> lines;
    std::istringstream stream(read_file(file));
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    std::size_t i = 0;
    while (i < lines.size()) {
      if (!is_rule(lines[i], '=', 10)) {
        ++i;
        continue;
      }
      CorpusCase c{file.filename().string(), lines.at(i + 1), {}, {}};
      i += 3;
      std::string* target = &c.input;
      for (; i < lines.size() && !is_rule(lines[i], '=', 10); ++i) {
        // Lines starting with "# " between cases are comments.
        if (target == &c.expected && lines[i].starts_with("# ")) continue;
        if (target == &c.input && is_rule(lines[i], '-', 3)) {
          target = &c.expected;
          continue;
        }
        *target += lines[i];
        *target += '\n';
      }
      // The input ends before the line break that precedes the "---" line.
      if (!c.input.empty()) c.input.pop_back();
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

inline std::filesystem::path test_data(std::string_view directory) {
  return std::filesystem::path(NORVEX_SOURCE_DIR) / "src/tree_sitter/tests/data" / directory;
}

// A test name made of the corpus file and the case name.
inline std::string corpus_case_name(const CorpusCase& c) {
  std::string name = c.file.substr(0, c.file.find('.')) + "_" + c.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// The ERROR and MISSING nodes of a tree, each as "row:column kind text", in source order.
inline std::vector<std::string> syntax_errors(const Tree& tree, std::string_view source) {
  std::vector<std::string> errors;
  TreeCursor cursor(tree.root_node());
  bool descend = true;
  while (true) {
    const Node node = cursor.current_node();
    if (descend && (node.is_error() || node.is_missing())) {
      const TSPoint point = node.start_point();
      std::string text(node.text(source).substr(0, 40));
      errors.push_back(std::to_string(point.row + 1) + ":" + std::to_string(point.column + 1) + " " +
                       (node.is_missing() ? "MISSING " + std::string(node.type()) : "ERROR") + " `" + text +
                       "`");
      descend = false;
    }
    if (descend && node.has_error() && cursor.goto_first_child()) continue;
    if (cursor.goto_next_sibling()) {
      descend = true;
      continue;
    }
    if (!cursor.goto_parent()) break;
    descend = false;
  }
  return errors;
}

}  // namespace tree_sitter::testing

namespace tree_sitter::testing {

// An S-expression of the whole tree that also shows what ts_node_string leaves out: the text of
// named leaves and the anonymous tokens that carry a field (`operator: "+"`, `isAbstract: "abstract"`).
inline std::string detailed_sexp(const Node& node, std::string_view source) {
  std::string out = "(" + std::string(node.type());
  if (node.child_count() == 0 && node.is_named()) out += " " + std::string(node.text(source));
  for (std::uint32_t i = 0; i < node.child_count(); ++i) {
    const Node child = *node.child(i);
    const auto field = node.field_name_for_child(i);
    if (!child.is_named() && !field) continue;
    out += " ";
    if (field) out += std::string(*field) + ": ";
    if (child.is_named()) {
      out += detailed_sexp(child, source);
    } else {
      out += "\"" + std::string(child.type()) + "\"";
    }
  }
  return out + ")";
}

}  // namespace tree_sitter::testing

namespace tree_sitter::testing {

// Collapses white space so that the expected trees of a corpus may be laid out freely.
inline std::string normalise_sexp(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ' && out.back() != '(') out += ' ';
      continue;
    }
    if (c == ')' && !out.empty() && out.back() == ' ') out.pop_back();
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace tree_sitter::testing
