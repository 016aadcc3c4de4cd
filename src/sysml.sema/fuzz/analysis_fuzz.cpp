// Fuzz target: any bytes as a SysML document, analysed against the standard library (built once per
// process). A text with syntax problems is never analysed; a clean one is analysed, invalidated and
// analysed again, which must give the same dump and leave no element active.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "basic_parser/static_index.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/sexp.hpp"
#include "sysml.sema/reset.hpp"
#include "sysml.sema/tests/analysed_library.hpp"
#include "sysml.sema/worker.hpp"
#include "sysml.stdlib/cached.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

// The library is analysed before the first input, so that its minutes under the sanitizers do not count
// against the time limit of one input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  norvex::sysml::testing::analysed_library();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norvex;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto& lib = sysml::testing::analysed_library();
  auto result = sysml::testing::build_against_library(text);
  auto& document = *result.document;
  if (document.build_state() == BuildState::Parsed) {
    check(!result.success && !result.diagnostics.empty());
  } else {
    check(document.build_state() == BuildState::Built);
    const std::string dump = sysml::sexp(static_cast<const sysml::Element&>(document.root_node()));
    sysml::sema::invalidate_document(document,
                                     [](sysml::Relationship&, const sysml::UnexpectedDifferentReference&) {});
    sysml::testing::settle({result.document}, lib.documents);
    sysml::Linker linker(lib.index, lib.cache);
    const Ref<BasicDocument> batch[] = {Ref<BasicDocument>(result.document)};
    sysml::AstWorker().resolve({&linker, lib.cache.get(), SemaReporter::discard()}, batch);
    check(sysml::sexp(static_cast<const sysml::Element&>(document.root_node())) == dump);
    for (std::size_t id = 0; id < sysml::metaclass_count; ++id)
      for (sysml::Element* element : document.elements_of_type(static_cast<sysml::Types>(id)))
        check(element->sema_state() != sysml::SemaState::active);
  }
  sysml::testing::untie({result.document}, lib.documents);
  return 0;
}
