// Fuzz target: any bytes built as KerML and as SysML by the test language builder, notes attached. The
// walk must end with the document parsed, every diagnostic inside the text, and the listing rendered.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "basic_parser/tests/walk_helpers.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void walk_as(norvex::SourceFileBuilder& builder, std::string_view language, std::string_view text) {
  const auto document = norvex::testing::make_walk_document(text, language);
  const auto diagnostics = norvex::testing::walk(builder, document, true);
  check(document->build_state() == norvex::BuildState::Parsed);
  for (const auto& diagnostic : diagnostics) {
    check(diagnostic.segment.offset <= diagnostic.segment.end && diagnostic.segment.end <= text.size());
  }
  const norvex::DiagnosticContext context{"fuzz", text, nullptr, nullptr};
  (void)norvex::format_diagnostics(diagnostics, context, norvex::DiagnosticFormatOptions{});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static norvex::SourceFileBuilder kerml(norvex::testing::kerml_data());
  static norvex::SourceFileBuilder sysml(norvex::testing::sysml_data());
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  walk_as(kerml, "kerml", text);
  walk_as(sysml, "sysml", text);
  return 0;
}
