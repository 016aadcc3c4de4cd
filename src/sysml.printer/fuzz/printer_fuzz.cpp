// Fuzz target: any text as a SysML document, else as a KerML one. When the text builds without
// diagnostics, printing it must give text that builds without diagnostics and prints to itself again. A
// printer error (a model the notation cannot express) ends the input quietly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "basic_parser/diagnostic.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.parser/document_builder.hpp"
#include "sysml.printer/model_printer.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string print_text(std::string_view text, bool kerml, bool& clean) {
  norvex::DiagnosticList diagnostics;
  auto handle =
      norvex::sysml::create_document(text, kerml, false, norvex::BuildOptions{diagnostics.reporter(), true});
  clean = diagnostics.diagnostics().empty();
  if (!clean) return {};
  auto& document = static_cast<norvex::SysMLDocument&>(*handle.unsafe_get());
  auto printer = kerml ? norvex::sysml::ModelPrinter::kerml() : norvex::sysml::ModelPrinter::sysml();
  return norvex::sysml::print_to_string(*document.root(), printer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    bool clean = false;
    bool kerml = false;
    std::string printed = print_text(text, kerml, clean);
    if (!clean) {
      kerml = true;
      printed = print_text(text, kerml, clean);
    }
    if (!clean) return 0;
    bool again_clean = false;
    const std::string reprinted = print_text(printed, kerml, again_clean);
    check(again_clean);
    check(reprinted == printed);
  } catch (const std::runtime_error&) {
    // The model holds something the notation cannot write; the printer says so.
  } catch (const std::logic_error&) {
    // A required part is missing (an empty optional reference).
  }
  return 0;
}
