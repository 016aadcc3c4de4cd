// Fuzz target: any bytes as a SysML document, built and linked against a small library (built once per
// process), then completed at every byte offset of the text that is a position of its own (all but the
// second byte of a "\r\n"; every line start and the end included) with
// a small item limit. A completion must never crash; every item's edit range must lie inside the text and
// start no later than it ends; resolving an item's data must not throw. The input document is untied
// afterwards.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.ide/completion.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.linker/tests/text_library.hpp"

namespace {

using norvex::Ref;
using norvex::SysMLDocument;
namespace lsp = norvex::protocol::lsp;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr std::string_view library_text = R"(package Lib {
  part def Vehicle { part engine : Engine; attribute mass : Mass; port fuel; }
  part def Engine { part cylinders[4]; }
  attribute def Mass;
  attribute def 'part';
  part def <nm> Named;
  enum def Colour { red; green; }
  private part def Hidden;
  package Nested { part def Wheel :> Vehicle::engine; }
  alias Car for Vehicle;
}
)";

struct Library {
  Library() { check(syntax.diagnostics().empty()); }

  norvex::DiagnosticList syntax;
  norvex::sysml::testing::TextLibrary library{{{"file:///lib/lib.sysml", library_text}}, syntax};
  std::shared_ptr<norvex::StaticIndex>& index = library.index;
  std::vector<Ref<SysMLDocument>>& documents = library.documents;
};

// A position that names a byte of the text (or its end) exactly, not one clamped to its line.
bool exact(const norvex::TextDocument& text, const norvex::PositionUtf8& position) {
  if (position.line >= text.line_count()) return false;
  return text.utf8_position_at(text.offset_at(position)) == position;
}

bool inside(const norvex::TextDocument& text, const norvex::RangeUtf8& range) {
  return !(range.end < range.start) && exact(text, range.start) && exact(text, range.end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Library* const library = new Library();
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  norvex::DiagnosticList syntax;
  Ref<SysMLDocument> document = norvex::sysml::testing::build_text_document(
      boost::urls::url("file:///fuzz.sysml"), input, norvex::DocumentTier::Project,
      norvex::ReferenceTracking::Records, syntax);
  norvex::sysml::Linker linker(library->index, nullptr);
  linker.link_references({}, *document, {});
  norvex::sysml::testing::settle({document}, library->documents);

  const norvex::TextDocument& text = document->text_document()->unsafe_get();
  norvex::sysml::ide::SysMLCompletion engine(nullptr, false, 8);
  std::pmr::monotonic_buffer_resource resource;
  for (std::size_t offset = 0; offset <= text.text().size(); ++offset) {
    const norvex::PositionUtf8 position = text.utf8_position_at(offset);
    // Offsets inside a line break name no position of their own (their position clamps back).
    if (!exact(text, position)) continue;
    std::optional<lsp::CompletionList> list = engine.complete(*document, {position}, &resource, {});
    const std::span<const lsp::CompletionItem> items =
        list ? std::span(list->items) : std::span<lsp::CompletionItem>();
    for (const lsp::CompletionItem& item : items) {
      const auto* edit = std::get_if<norvex::protocol::TextEdit>(&item.textEdit);
      check(edit != nullptr);
      check(inside(text, edit->range));
      check(edit->range.end == position);
      if (item.data) {
        norvex::ide::CompletionResolution resolution;
        engine.resolve(resolution, *item.data, {});
      }
    }
    list.reset();
    resource.release();
  }

  norvex::sysml::testing::untie({document}, library->documents);
  return 0;
}
