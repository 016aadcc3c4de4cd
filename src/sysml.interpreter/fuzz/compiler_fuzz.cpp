// Fuzz target: SysML text built into a model, whose feature values are evaluated by the compiler with
// a small step limit and compiled into one script. Under the sanitizers nothing may crash, leak or
// hang; every compiled value has its entry point, a failed one leaves no code behind, and the
// script's listing succeeds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sysml.interpreter/byte_codegen.hpp"
#include "sysml.interpreter/compiler.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.parser/document_builder.hpp"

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
  auto handle = create_document(text, false, false, BuildOptions{diagnostics.reporter(), false});
  auto& document = static_cast<SysMLDocument&>(*handle.unsafe_get());

  auto compiler = Compiler::create_with_max_steps(2000);
  Script script;
  ByteCodegen gen{script};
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
    } else {
      check(script.code().size() == code && script.constants().size() == constants);
    }
  }
  check(script.to_string().has_value());
  return 0;
}
