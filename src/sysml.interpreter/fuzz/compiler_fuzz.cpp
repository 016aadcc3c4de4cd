// Fuzz target: expression text, read into model elements, evaluated by the compiler with a small step
// limit and compiled into a script. Under the sanitizers nothing may crash, leak or hang; a successful
// compilation gives code whose listing succeeds and whose entry point is found, and a failed one
// leaves no code behind.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <string_view>

#include "sysml.interpreter/byte_codegen.hpp"
#include "sysml.interpreter/compiler.hpp"
#include "sysml.interpreter/tests/expression_reader.hpp"

namespace {

using namespace norvex;
using namespace norvex::sysml;
using namespace norvex::sysml::vm;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// The reader descends once per nesting level; deeper text is not worth its stack.
bool shallow(std::string_view text) {
  int depth = 0;
  for (char c : text) {
    if (c == '(' || c == '{' || c == '[') ++depth;
    if (depth > 64) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text{reinterpret_cast<const char*>(data), size};
  if (!shallow(text)) return 0;
  DocumentOptions options;
  options.url = boost::urls::url("memory://fuzz.sysml");
  options.language = StringID("sysml");
  auto doc = make_document_st(std::move(options));
  auto& type = doc->create<Classifier>();
  vm::testing::add_member(*doc->root(), type, Types::OwningMembership);
  auto& part = doc->create<PartUsage>();
  vm::testing::add_member(*doc->root(), part, Types::OwningMembership);
  std::map<std::string, Element*, std::less<>> names{{"T", &type}, {"x", &part}};
  vm::testing::ExpressionReader reader{*doc, names};
  Expression* expression = nullptr;
  try {
    expression = &reader.read_as_value(text);
  } catch (const std::exception&) {
    return 0;
  }

  auto compiler = Compiler::create_with_max_steps(2000);
  compiler->evaluate_to_report(*expression, {});
  compiler->evaluate_to_report(*expression, {.experimental_quantities = true});

  Script script;
  ByteCodegen gen{script};
  bool compiled = compiler->compile(gen, *expression, {}, {});
  if (compiled) {
    check(script.to_string().has_value());
    check(script.find(ElementRef{*expression}).has_value());
  } else {
    check(script.code().empty() && script.constants().empty());
  }
  return 0;
}
