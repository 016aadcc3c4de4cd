#pragma once
// The evaluation sweep over a model: every multiplicity bound (evaluated as semantic analysis
// evaluates bounds: no scope, built-in functions only) and every feature value expression marked
// model-level evaluable, with the outcomes counted by code and folder and every error listed. A tool
// and a benchmark run it over the standard library.

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace norvex::sysml {
class GeneratedDocument;
namespace stdlib {
class Cached;
}
}  // namespace norvex::sysml

namespace norvex::sysml::vm {

class Compiler;

struct SweepDocument {
  const GeneratedDocument* document;
  // The group the counts are kept under (a library folder, for instance).
  std::string folder;
};

struct SweepError {
  std::string folder;
  std::string code;
  // The element path of the evaluated expression's owner and the message.
  std::string where;
  std::string message;
};

struct SweepResult {
  std::size_t bounds = 0;
  std::size_t values = 0;
  // (folder, code) -> count; a successful evaluation counts under "ok".
  std::map<std::pair<std::string, std::string>, std::size_t> counts;
  std::vector<SweepError> errors;
};

SweepResult sweep_evaluations(std::span<const SweepDocument> documents, const stdlib::Cached& library,
                              Compiler& compiler);

}  // namespace norvex::sysml::vm
