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

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/sexp.hpp"
#include "sysml.parser/document_builder.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool empty() const { return bytes_.empty(); }
  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  std::string_view text(std::size_t length) {
    const auto piece = bytes_.substr(0, length);
    bytes_.remove_prefix(piece.size());
    return piece;
  }

 private:
  std::string_view bytes_;
};

// Lines and columns stay small so that most edits land inside the text; a whole-text edit now and then
// replaces everything, as some clients do.
template <class Tag>
void apply(norvex::TextDocument& document, Reader& input) {
  std::vector<std::string> storage;
  std::vector<norvex::TextDocumentEdit<Tag>> edits;
  const int count = 1 + input.byte() % 3;
  // The edits hold views into the storage: it must not move.
  storage.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count && !input.empty(); ++i) {
    const std::uint8_t kind = input.byte();
    const norvex::Position<Tag> start{input.byte() % 64u, input.byte()};
    const norvex::Position<Tag> end{input.byte() % 64u, input.byte()};
    storage.emplace_back(input.text(input.byte() % 32));
    if (kind % 32 == 0) {
      edits.push_back({storage.back(), std::nullopt});
    } else {
      edits.push_back({storage.back(), norvex::Range<Tag>{start, end}});
    }
  }
  document.apply_changes(edits);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto split = bytes.find('\0');
  Reader input(split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1));
  const bool is_kerml = input.byte() % 2 == 1;

  norvex::DiagnosticList diagnostics;
  auto handle =
      norvex::sysml::create_document(bytes.substr(0, split), is_kerml, false, quiet_build(diagnostics));
  norvex::Ref<norvex::BasicDocument> document(*handle.unsafe_get());
  const norvex::shared_text_document_t text = document->text_document();
  while (!input.empty()) {
    const std::uint8_t step = input.byte();
    switch (step % 3) {
      case 0:
        apply<norvex::Utf8Tag>(text->unsafe_get(), input);
        break;
      case 1:
        apply<norvex::Utf16Tag>(text->unsafe_get(), input);
        break;
      default:
        apply<norvex::Utf32Tag>(text->unsafe_get(), input);
        break;
    }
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
  return 0;
}
