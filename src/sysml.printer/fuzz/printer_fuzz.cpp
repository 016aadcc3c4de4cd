// Fuzz target: any text as a SysML document, else as a KerML one. When the text builds without
// diagnostics, printing it must succeed and give text that builds without diagnostics into the same model
// (dump, element facts and notes) and prints to itself again: a model built from text is always one the
// notation can express, so a printer error is a finding too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "sysml.printer/tests/round_trip.hpp"

namespace {

using norvex::sysml::testing::build_text;
using norvex::sysml::testing::difference;
using norvex::sysml::testing::print_model;
using norvex::sysml::testing::summarize;

[[noreturn]] void fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bool kerml = false;
  auto original = build_text(text, kerml);
  if (!original.diagnostics.diagnostics().empty()) {
    kerml = true;
    original = build_text(text, kerml);
    if (!original.diagnostics.diagnostics().empty()) return 0;
  }
  try {
    const std::string printed = print_model(original.root(), kerml);
    const auto again = build_text(printed, kerml);
    if (!again.diagnostics.diagnostics().empty()) fail("the printout does not build", printed);
    if (const auto different = difference(summarize(original), summarize(again)))
      fail("the printout builds into another model", *different);
    if (print_model(again.root(), kerml) != printed) fail("printing is not idempotent", printed);
  } catch (const std::exception& error) {
    fail("printing a cleanly built model failed", error.what());
  }
  return 0;
}
