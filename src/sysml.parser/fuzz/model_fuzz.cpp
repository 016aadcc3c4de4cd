// Fuzz target: any bytes as a KerML (NORVEX_FUZZ_KERML=1) or SysML document, built into a model with
// notes attached, dumped, and its diagnostics formatted. The build must end in state Parsed with every
// diagnostic inside the text, and a second build of the same text must give the same dump.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "basic_parser/diagnostic_format.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/sexp.hpp"
#include "sysml.parser/document_builder.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// References to placeholders post their back-link bookkeeping to the process-wide placeholder document;
// the pipeline processes that queue, so a target that builds documents alone must do it too.
void drain_placeholder_messages() {
  while (norvex::sysml::placeholder_document()->messages().drain() != 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  norvex::DiagnosticList diagnostics;
  const norvex::BuildOptions options{diagnostics.reporter(), true};
  auto handle = norvex::sysml::create_document(text, NORVEX_FUZZ_KERML != 0, false, options);
  auto& document = static_cast<norvex::SysMLDocument&>(*handle.unsafe_get());
  check(document.build_state() == norvex::BuildState::Parsed);
  for (const auto& diagnostic : diagnostics.diagnostics())
    check(diagnostic.segment.offset <= diagnostic.segment.end && diagnostic.segment.end <= text.size());
  const std::string dump = norvex::sysml::sexp(*document.root());
  const norvex::DiagnosticContext context{"fuzz", text, nullptr, nullptr};
  (void)norvex::format_diagnostics(diagnostics.diagnostics(), context, norvex::DiagnosticFormatOptions{});

  norvex::DiagnosticList again;
  norvex::sysml::build_model(norvex::Ref<norvex::BasicDocument>(document), NORVEX_FUZZ_KERML != 0,
                             norvex::BuildOptions{again.reporter(), true});
  check(norvex::sysml::sexp(*document.root()) == dump);
  drain_placeholder_messages();
  return 0;
}
