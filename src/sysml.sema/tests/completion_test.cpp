#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sysml.sema/tests/sema_fixture.hpp"

namespace norvex::sysml::testing {
namespace {

TEST_F(SemaTest, Scratch) {
  const char* texts[] = {
      "package P { action a { action x; then action y; first x then y; succession s then y; } }",
      "package P { state def S { state s1; accept sig : ScalarValues::Integer then s1; transition t first s1 then s1; } }",
      "package P { assoc A { end a : P::X; end b : P::Y; } part def X; part def Y; }",
      "package P { part p [5]; part q[*]; }",
  };
  int i = 0;
  for (const char* text : texts) {
    auto& document = add(fmt::format("file:///s{}.sysml", i++), text);
    for (auto& line : analyse()) fmt::print("DIAG {}\n", line);
    fmt::print("{}\n\n", dump(document));
  }
}

}  // namespace
}  // namespace norvex::sysml::testing
