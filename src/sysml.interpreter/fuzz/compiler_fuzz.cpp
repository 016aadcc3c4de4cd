// Fuzz target: SysML text built into a model and linked within itself (type arguments and metadata
// targets that name the model's own elements resolve), whose feature values are evaluated by the
// compiler with a small step limit, compiled into one script and run by the machine with a small step limit.
// Under the sanitizers nothing may crash, leak or hang; every compiled value has its entry point, a failed
// one leaves no code behind, and the script's listing succeeds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "sysml.interpreter/byte_codegen.hpp"
#include "sysml.interpreter/compiler.hpp"
#include "sysml.interpreter/machine.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"

namespace {

using namespace norvex;
using namespace norvex::sysml;
using namespace norvex::sysml::vm;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text{reinterpret_cast<const char*>(data), size};
  DiagnosticList diagnostics;
  Ref<SysMLDocument> handle =
      sysml::testing::build_text_document(boost::urls::url("memory://fuzz.sysml"), text,
                                          DocumentTier::Project, ReferenceTracking::Records, diagnostics);
  auto& document = *handle;
  auto index = std::make_shared<StaticIndex>();
  index->insert(document);
  sysml::Linker linker{index, nullptr};
  linker.link_references({}, document, {});

  auto compiler = Compiler::create_with_max_steps(2000);
  Script script;
  ByteCodegen gen{script};
  std::vector<const Expression*> compiled;
  for (auto [kind, element] : document.elements_with_subtypes(Types::Expression)) {
    const Element* owner = element->parent_element();
    if (owner == nullptr || !owner->is(Types::FeatureValue)) continue;
    const auto& expression = static_cast<const Expression&>(*element);
    compiler->evaluate_to_report(expression, {});
    compiler->evaluate_to_report(expression, {.experimental_quantities = true});
    auto code = script.code().size();
    auto constants = script.constants().size();
    if (compiler->compile(gen, expression, {}, {})) {
      check(script.find(ElementRef{expression}).has_value());
      compiled.push_back(&expression);
    } else {
      check(script.code().size() == code && script.constants().size() == constants);
    }
  }
  check(script.to_string().has_value());
  Machine machine{MachineOptions{{}, {}, 20000}};
  for (const Expression* expression : compiled) (void)machine.execute(script, ElementRef{*expression}, {});
  // The script and the index hold the document; its links to itself are undone before it goes.
  script = Script{};
  index->clear();
  sysml::testing::untie({handle});
  return 0;
}
