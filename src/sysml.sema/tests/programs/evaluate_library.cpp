// Evaluates, over the standard library analysed by the semantic worker, every multiplicity bound and
// every feature value expression marked model-level evaluable (the bounds that are not are counted), with the
// options semantic analysis uses for bounds and for values, and prints the outcomes counted by library folder
// and diagnostic code
// ("count: FOLDER: CODE: N"), then every error as "error: FILE:LINE: CODE: OWNER: MESSAGE" (the file
// below the library root, the line of the evaluated expression). Usage: evaluate_library
//
// Exit status 0 once everything is printed; the tests judge the listing.
#include <fmt/format.h>

#include <memory>
#include <vector>

#include "sysml.interpreter/compiler.hpp"
#include "sysml.interpreter/library_sweep.hpp"
#include "sysml.sema/tests/analysed_library.hpp"

namespace norvex::sysml {
namespace {

int run() {
  testing::AnalysedLibrary& library = testing::analysed_library();
  std::vector<vm::SweepDocument> documents;
  for (const auto& document : library.documents)
    documents.push_back({document.get(), vm::library_folder(*document), vm::library_file(*document)});
  auto compiler = vm::Compiler::create();
  const vm::SweepResult result = vm::sweep_evaluations(documents, *library.cache, *compiler);

  fmt::print("library: {} documents, {} bounds, {} model-level values; {} bounds not model-level evaluable\n",
             documents.size(), result.bounds, result.values, result.unevaluable_bounds);
  for (const auto& [key, count] : result.counts)
    fmt::print("count: {}: {}: {}\n", key.first, key.second, count);
  for (const vm::SweepError& e : result.errors)
    fmt::print("error: {}:{}: {}: {}: {}\n", e.file, e.line, e.code, e.where, e.message);
  fmt::print("errors: {}\n", result.errors.size());
  return 0;
}

}  // namespace
}  // namespace norvex::sysml

int main() { return norvex::sysml::run(); }
