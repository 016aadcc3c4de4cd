#pragma once
// The evaluation sweep over a model: every multiplicity bound marked model-level evaluable (evaluated as
// semantic analysis evaluates bounds: no scope, built-in functions only) and every feature value expression
// marked model-level evaluable outside other expressions (evaluated as semantic analysis evaluates metadata
// values: the owning type as scope and report anchor, user-defined functions allowed), with the outcomes
// counted by code and folder and every error listed with its file and line. A tool, tests and benchmarks run
// it over the standard library.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sysml.interpreter/compiler.hpp"

namespace norvex {
class BasicDocument;
}

namespace norvex::sysml {
class GeneratedDocument;
namespace stdlib {
class Cached;
}
}  // namespace norvex::sysml

namespace norvex::sysml::vm {

struct SweepDocument {
  const GeneratedDocument* document;
  // The group the counts are kept under (a library folder, for instance).
  std::string folder;
  // The name the listing gives the document's file.
  std::string file;
};

// A library document's top-level folder ("Kernel Libraries", "Domain Libraries", ...) and its path
// below the library root; the file name alone for a document outside a library directory.
std::string library_folder(const BasicDocument& document);
std::string library_file(const BasicDocument& document);

enum class SweepKind : std::uint8_t { bound, value };

// One evaluation of the sweep: the expression, the element it belongs to (the multiplicity range of a
// bound, the feature of a value) and the document (an index into the sweep's documents).
struct SweepEntry {
  const Expression* expression;
  const Element* owner;
  SweepKind kind;
  std::size_t document;
};

// Every model-level evaluable bound and value of the documents, in document order. A bound that reads what
// only an instance has (`[n]` for a feature `n` of the owning type) is not evaluable: it is counted in
// `unevaluable_bounds` when that is given.
std::vector<SweepEntry> sweep_entries(std::span<const SweepDocument> documents,
                                      std::size_t* unevaluable_bounds = nullptr);

// The options an entry is evaluated with: those of semantic analysis for bounds and for values.
CompileOptions sweep_options(const SweepEntry& entry, const stdlib::Cached& library);

struct SweepError {
  std::string folder;
  std::string code;
  // The file and line (1-based) of the evaluated expression, the element path of the evaluated expression's
  // owner and the message.
  std::string file;
  std::uint32_t line = 0;
  std::string where;
  std::string message;
};

struct SweepResult {
  std::size_t bounds = 0;
  std::size_t values = 0;
  // Bounds left out as not model-level evaluable.
  std::size_t unevaluable_bounds = 0;
  // (folder, code) -> count; a successful evaluation counts under "ok".
  std::map<std::pair<std::string, std::string>, std::size_t> counts;
  std::vector<SweepError> errors;
};

SweepResult sweep_evaluations(std::span<const SweepDocument> documents, const stdlib::Cached& library,
                              Compiler& compiler);

}  // namespace norvex::sysml::vm
