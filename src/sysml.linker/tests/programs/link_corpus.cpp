// Links the standard library, then each example directory against it, and prints what became of the
// references. Usage: link_corpus LIBRARY_DIR [MODELS_DIR]
//
// Every example directory (each directory directly below MODELS_DIR) is linked as a project of its own:
// its documents join a copy of the library's static index. The standard-library cache is filled from the
// library's index. Exit status 0 when every diagnostic of linking is a "reference-error" of one of the
// linker's message forms, 1 otherwise, 2 on bad arguments.
#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml {
namespace {

using testing::LinkCounts;

struct Form {
  const char* label;
  std::regex pattern;
};

const std::vector<Form>& message_forms() {
  static const std::vector<Form> forms{
      {"not found", std::regex(R"(No \w+ named '.*' found\.)")},
      {"non-namespace scope",
       std::regex(R"(Cannot resolve reference to '.*' in a non-namespace scope \(\w+\)\.)")},
      {"kind mismatch", std::regex(R"(Expected \w+ element but found \w+ \(.*\))")},
      {"unresolved alias", std::regex(R"('.*' is an alias whose target could not be resolved\.)")},
      {"already set",
       std::regex(R"(Internal error: Cannot set reference to .*, reference is already set to .*)")},
      {"cannot hold references",
       std::regex(R"(Internal error: applying reference to a type that cannot hold references: \w+!)")},
  };
  return forms;
}

struct Tally {
  std::map<std::string, std::size_t> by_form;
  std::map<std::string, std::size_t> missing_names;
  std::vector<std::string> unexpected;

  LinkReporter reporter() {
    return LinkReporter{this, [](void* context, ReferenceID, DiagnosticArgs& args, fmt::string_view format,
                                 fmt::format_args arguments) {
                          auto& self = *static_cast<Tally*>(context);
                          const Diagnostic diagnostic = args.to_diagnostic(format, arguments);
                          const auto code =
                              diagnostic.code ? code_text(*diagnostic.code) : std::string_view("none");
                          if (code == "reference-error") {
                            for (const Form& form : message_forms()) {
                              if (!std::regex_match(diagnostic.message, form.pattern)) continue;
                              ++self.by_form[form.label];
                              static const std::regex missing(R"(No \w+ named '(.*)' found\.)");
                              std::smatch match;
                              if (std::regex_match(diagnostic.message, match, missing))
                                ++self.missing_names[match[1]];
                              return;
                            }
                          }
                          self.unexpected.push_back(fmt::format("{}: {}", code, diagnostic.message));
                        }};
  }
};

LinkCounts link_all(Linker& linker, const std::vector<Ref<SysMLDocument>>& documents, Tally& tally) {
  LinkCounts counts;
  for (const auto& document : documents) {
    linker.link_references(tally.reporter(), *document, {});
    counts += norvex::sysml::testing::count_references(*document);
  }
  return counts;
}

void print_counts(std::string_view label, std::size_t documents, const LinkCounts& counts) {
  fmt::print("{}: {} documents, {} references, {} resolved, {} failed, {} not attempted\n", label, documents,
             counts.references, counts.resolved, counts.failed, counts.not_attempted);
}

}  // namespace

int run_link_corpus(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fmt::print(stderr, "usage: {} LIBRARY_DIR [MODELS_DIR]\n", argv[0]);
    return 2;
  }
  DiagnosticList syntax;
  const auto library = norvex::sysml::testing::load_documents(argv[1], DocumentTier::StandardLibrary, syntax);
  auto index = std::make_shared<StaticIndex>();
  for (const auto& document : library) index->insert(*document);
  auto cache = std::make_shared<norvex::sysml::stdlib::Cached>(*index);
  fmt::print("standard-library cache: {}\n", cache->all_complete() ? "complete" : "incomplete");

  Tally tally;
  Linker linker(index, cache);
  print_counts("library", library.size(), link_all(linker, library, tally));

  std::vector<std::vector<Ref<SysMLDocument>>> projects;
  if (argc == 3) {
    std::vector<std::filesystem::path> directories;
    for (const auto& entry : std::filesystem::directory_iterator(argv[2]))
      if (entry.is_directory()) directories.push_back(entry.path());
    std::sort(directories.begin(), directories.end());
    for (const auto& directory : directories) {
      auto documents = norvex::sysml::testing::load_documents(directory, DocumentTier::Project, syntax);
      std::shared_ptr<StaticIndex> project_index = index->clone();
      for (const auto& document : documents) project_index->insert(*document);
      Linker project_linker(project_index, cache);
      print_counts(directory.filename().string(), documents.size(),
                   link_all(project_linker, documents, tally));
      testing::untie(documents, library);
      project_index->clear();
    }
  }

  fmt::print("syntax diagnostics: {}\n", syntax.diagnostics().size());
  for (const auto& [form, count] : tally.by_form) fmt::print("reference-error ({}): {}\n", form, count);
  std::vector<std::pair<std::size_t, std::string>> missing;
  for (const auto& [name, count] : tally.missing_names) missing.emplace_back(count, name);
  std::sort(missing.rbegin(), missing.rend());
  fmt::print("most frequent names not found:");
  for (std::size_t i = 0; i < std::min<std::size_t>(missing.size(), 10); ++i)
    fmt::print(" {} ({})", missing[i].second, missing[i].first);
  fmt::print("\nunexpected diagnostics: {}\n", tally.unexpected.size());
  for (std::size_t i = 0; i < std::min<std::size_t>(tally.unexpected.size(), 20); ++i)
    fmt::print("  {}\n", tally.unexpected[i]);

  testing::untie(library);
  index->clear();
  return tally.unexpected.empty() ? 0 : 1;
}

}  // namespace norvex::sysml

int main(int argc, char** argv) { return norvex::sysml::run_link_corpus(argc, argv); }
