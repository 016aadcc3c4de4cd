// Every production of the textual BNF of each language (read in place from the shared data) has at
// least one input in data/bnf-sweep that uses it, and every such input parses without an ERROR or
// MISSING node. A production that the grammars refuse on purpose is listed with "!" and a reason; a
// form that the grammars accept beyond the BNF (an addition) is listed with "+" and must parse cleanly.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "parse_helpers.hpp"

using namespace tree_sitter::testing;

namespace {

struct SweepCase {
  const char* name;
  const TSLanguage* (*language)();
  const char* bnf_file;
  const char* sweep_file;
};

const SweepCase sweep_cases[] = {
    {"Kerml", tree_sitter_kerml, "KerML-textual-bnf.kebnf", "kerml.txt"},
    {"Sysml", tree_sitter_sysml, "SysML-textual-bnf.kebnf", "sysml.txt"},
};

// The production names of a BNF file: the lines that start with a name, an optional ": Type", and "=".
std::vector<std::string> productions(const std::string& bnf) {
  static const std::regex head(R"(^([A-Za-z_][A-Za-z0-9_]*)( *:[^=]*)? *=)");
  std::vector<std::string> names;
  std::istringstream lines(bnf);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, head)) names.push_back(match[1]);
  }
  return names;
}

std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[i + 1];
      const char* replacement = next == 'n'   ? "\n"
                                : next == 'r' ? "\r"
                                : next == 't' ? "\t"
                                : next == 'f' ? "\f"
                                              : nullptr;
      if (replacement != nullptr) {
        out += replacement;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

struct SweepEntry {
  std::size_t line;
  std::vector<std::string> productions;
  bool refused;
  bool addition;
  std::string input;
};

std::vector<SweepEntry> read_sweep(const std::filesystem::path& path) {
  std::vector<SweepEntry> entries;
  std::istringstream lines(read_file(path));
  std::size_t number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (line.empty() || line.starts_with("#")) continue;
    const auto colon = line.find(": ");
    if (colon == std::string::npos) throw std::runtime_error("sweep line without \": \": " + line);
    SweepEntry entry{number,
                     {},
                     line.starts_with("!"),
                     line.starts_with("+"),
                     unescape(std::string_view(line).substr(colon + 2))};
    const std::size_t marks = entry.refused || entry.addition ? 1 : 0;
    std::istringstream names(line.substr(marks, colon - marks));
    for (std::string name; names >> name;) entry.productions.push_back(name);
    entries.push_back(std::move(entry));
  }
  return entries;
}

class BnfSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(BnfSweep, EveryProductionHasAnInputThatParsesCleanly) {
  const auto& c = GetParam();
  const auto names =
      productions(read_file(std::filesystem::path(NORVEX_SHARED_DATA) / "grammar-bnf" / c.bnf_file));
  ASSERT_GT(names.size(), 200u) << "the BNF should be read in full";
  const auto entries = read_sweep(test_data("bnf-sweep") / c.sweep_file);

  const std::set<std::string> known(names.begin(), names.end());
  std::set<std::string> covered;
  for (const auto& entry : entries) {
    // An addition goes beyond its productions: it names them, but covers none.
    if (!entry.addition) covered.insert(entry.productions.begin(), entry.productions.end());
    for (const auto& name : entry.productions)
      EXPECT_TRUE(known.contains(name)) << name << " is not a production of " << c.bnf_file;
    if (entry.refused) continue;
    const auto errors = syntax_errors(parse_with(c.language(), entry.input), entry.input);
    EXPECT_TRUE(errors.empty()) << c.sweep_file << ":" << entry.line << " " << entry.input << "\n  "
                                << errors.front();
  }
  for (const auto& name : names) EXPECT_TRUE(covered.contains(name)) << "no input for " << name;
}

INSTANTIATE_TEST_SUITE_P(Languages, BnfSweep, ::testing::ValuesIn(sweep_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
