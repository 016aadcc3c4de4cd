// Fuzz target: a model document (the bytes before the first NUL are its text) under an edit script (the
// bytes after it), as an editor sends it keystroke by keystroke. The script's first byte picks the
// language (odd: KerML); then each step applies one to three ranged or whole-text edits in UTF-8, UTF-16
// or UTF-32 positions and, when the step asks for it, rebuilds the model, which re-parses incrementally
// from the tree the last build left. At the end the model is rebuilt once more; its syntax tree and
// model dump must equal those of a document built fresh from the final text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "languageserver.documents/fuzz/edit_script.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/sexp.hpp"
#include "sysml.parser/document_builder.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string tree_text(const norvex::BasicDocument& document) {
  const norvex::ParseResult* result = document.parse_result();
  check(result != nullptr && result->tree.has_value());
  const auto text = result->tree->root_node().string();
  return std::string(text.data(), text.size());
}

norvex::BuildOptions quiet_build(norvex::DiagnosticList& diagnostics) {
  return norvex::BuildOptions{diagnostics.reporter(), true};
}

// References to placeholders post their back-link bookkeeping to the process-wide placeholder document;
// the pipeline processes that queue, so a target that builds documents alone must do it too.
void drain_placeholder_messages() {
  while (norvex::sysml::placeholder_document()->messages().drain() != 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto split = bytes.find('\0');
  norvex::fuzzing::Reader input(split == std::string_view::npos ? std::string_view()
                                                                : bytes.substr(split + 1));
  const bool is_kerml = input.byte() % 2 == 1;

  norvex::DiagnosticList diagnostics;
  auto handle =
      norvex::sysml::create_document(bytes.substr(0, split), is_kerml, false, quiet_build(diagnostics));
  norvex::Ref<norvex::BasicDocument> document(*handle.unsafe_get());
  const norvex::shared_text_document_t text = document->text_document();
  while (!input.empty()) {
    const std::uint8_t step = norvex::fuzzing::apply_edit_step(text->unsafe_get(), input);
    if (step & 0x80) {
      norvex::DiagnosticList rebuilt;
      norvex::sysml::build_model(document, is_kerml, quiet_build(rebuilt));
    }
  }
  norvex::DiagnosticList last;
  norvex::sysml::build_model(document, is_kerml, quiet_build(last));
  const std::string final_text(text->unsafe_get().text());

  norvex::DiagnosticList fresh_diagnostics;
  auto fresh = norvex::sysml::create_document(final_text, is_kerml, false, quiet_build(fresh_diagnostics));
  const auto& edited = static_cast<const norvex::SysMLDocument&>(*document);
  const auto& built = static_cast<const norvex::SysMLDocument&>(*fresh.unsafe_get());
  check(tree_text(edited) == tree_text(built));
  check(norvex::sysml::sexp(*edited.root()) == norvex::sysml::sexp(*built.root()));
  check(last.diagnostics().size() == fresh_diagnostics.diagnostics().size());
  drain_placeholder_messages();
  return 0;
}
