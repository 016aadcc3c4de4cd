// Fuzz target: any bytes as a SysML document linked against a small library of one KerML and one SysML
// document, built, indexed and linked once per process. Every reference that names something must end
// resolved or failed, and linking again after the references and their applied targets were reset must
// give the same outcome. The input document is untied afterwards, and the library's model must be left
// as it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.linker/tests/text_library.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/sexp.hpp"

namespace {

using norvex::Ref;
using norvex::SysMLDocument;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr std::string_view kernel_library = R"(package Kernel {
  classifier Thing;
  feature things : Thing[*];
  classifier Named specializes Thing { feature name : Thing; }
  package Inner { classifier Deep specializes Named; }
}
)";

constexpr std::string_view systems_library = R"(package Parts {
  public import Kernel::*;
  part def Vehicle { part engine : Engine; attribute mass : Mass; port fuel; }
  part def Engine { part cylinders[4]; }
  attribute def Mass;
  enum def Colour { red; green; }
  private part def Hidden;
  package Nested { part def Wheel :> Vehicle::engine; }
  alias Car for Vehicle;
}
)";

struct Library {
  Library() {
    check(syntax.diagnostics().empty());
    for (const auto& document : documents) dumps.push_back(norvex::sysml::sexp(*document->root()));
  }

  norvex::DiagnosticList syntax;
  norvex::sysml::testing::TextLibrary library{
      {{"file:///lib/kernel.kerml", kernel_library}, {"file:///lib/parts.sysml", systems_library}}, syntax};
  std::shared_ptr<norvex::StaticIndex>& index = library.index;
  std::vector<Ref<SysMLDocument>>& documents = library.documents;
  std::vector<std::string> dumps;
};

struct Outcome {
  std::vector<std::string> states;
  std::vector<std::string> messages;
  bool operator==(const Outcome&) const = default;
};

Outcome link(norvex::sysml::Linker& linker, SysMLDocument& document) {
  Outcome outcome;
  const norvex::LinkReporter reporter{
      &outcome, [](void* context, norvex::ReferenceID, norvex::DiagnosticArgs& args, fmt::string_view format,
                   fmt::format_args arguments) {
        static_cast<Outcome*>(context)->messages.push_back(args.to_diagnostic(format, arguments).message);
      }};
  linker.link_references(reporter, document, {});
  for (const norvex::Reference& reference : document.parse_result()->references) {
    if (const auto* resolved = std::get_if<norvex::ReferenceResolved>(&reference.state))
      outcome.states.push_back(
          fmt::format("{}", static_cast<const norvex::sysml::Element&>(*resolved->target)));
    else if (const auto* failed = std::get_if<norvex::ReferenceFailed>(&reference.state))
      outcome.states.push_back(fmt::format("failed at {}", failed->segment.raw));
    else  // Only a reference that names nothing (the text lost its name) is never attempted.
      check(reference.first_segment >= reference.end_segment);
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Library* const library = new Library();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  norvex::DiagnosticList syntax;
  Ref<SysMLDocument> document = norvex::sysml::testing::build_text_document(
      boost::urls::url("file:///fuzz.sysml"), text, norvex::DocumentTier::Project,
      norvex::ReferenceTracking::Records, syntax);
  norvex::sysml::Linker linker(library->index, nullptr);
  const Outcome first = link(linker, *document);
  // The model keeps what was applied: put every target back to its placeholder before linking afresh.
  for (const norvex::Reference& reference : document->parse_result()->references)
    if (norvex::BasicAstNode* target = reference.target())
      (void)norvex::sysml::reset_reference_to(
          static_cast<norvex::sysml::Element&>(*reference.scope).cast<norvex::sysml::Relationship>(),
          static_cast<norvex::sysml::Element&>(*target));
  linker.unlink_references(*document);
  norvex::sysml::testing::settle({document}, library->documents);
  const Outcome second = link(linker, *document);
  check(first == second);

  norvex::sysml::testing::untie({document}, library->documents);
  for (std::size_t i = 0; i < library->documents.size(); ++i)
    check(norvex::sysml::sexp(*library->documents[i]->root()) == library->dumps[i]);
  return 0;
}
