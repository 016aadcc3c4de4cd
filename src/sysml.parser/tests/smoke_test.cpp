#include <gtest/gtest.h>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/sexp.hpp"
#include "sysml.parser/document_builder.hpp"

namespace norvex::sysml {
namespace {

TEST(Smoke, PackageWithPart) {
  DiagnosticList diagnostics;
  auto handle = create_document("package P { part def A; part a : A; }", false, false,
                                BuildOptions{diagnostics.reporter(), false});
  auto& document = static_cast<SysMLDocument&>(*handle.unsafe_get());
  for (auto& d : diagnostics.diagnostics()) ADD_FAILURE() << d.message;
  std::cout << sexp(*document.root()) << "\n";
}

}  // namespace
}  // namespace norvex::sysml
