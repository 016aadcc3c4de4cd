// A linked model prints as its unlinked twin: the printer writes what the source wrote, whether linking
// resolved the references or not.

#include <gtest/gtest.h>

#include <algorithm>

#include "sysml.linker/tests/link_fixture.hpp"
#include "sysml.printer/tests/round_trip.hpp"

namespace norvex::sysml {
namespace {

using testing::outcomes;
using testing::print_model;

class LinkedPrinting : public testing::LinkTest {};

TEST_F(LinkedPrinting, LinkedAndUnlinkedBuildsPrintAlike) {
  // Successions in every form (target, empty, with ends, entry), a transition and references through
  // qualified names, so that the printer meets resolved references wherever it prints one.
  constexpr std::string_view text =
      "package P {\n"
      "    part def V { attribute mass; }\n"
      "    action def Drive {\n"
      "        action begin;\n"
      "        first begin;\n"
      "        then done;\n"
      "        action accelerate;\n"
      "        succession first [1] accelerate then [1] brake;\n"
      "        action brake;\n"
      "        action done;\n"
      "    }\n"
      "    state def Modes {\n"
      "        entry;\n"
      "        then off;\n"
      "        state off;\n"
      "        transition first off accept Start then on;\n"
      "        state on;\n"
      "    }\n"
      "    attribute def Start;\n"
      "    part v : V { attribute :>> mass = 1; }\n"
      "}\n";
  SysMLDocument& unlinked = add("file:///unlinked.sysml", text);
  SysMLDocument& linked = add("file:///linked.sysml", text);
  EXPECT_EQ(link(linked), std::vector<std::string>{});
  const auto resolved = outcomes(linked);
  EXPECT_GE(std::count_if(resolved.begin(), resolved.end(),
                          [](const std::string& line) { return line.find(" -> ") != std::string::npos; }),
            8)
      << fmt::format("{}", fmt::join(resolved, "\n"));
  const std::string printed = print_model(*unlinked.root(), false);
  EXPECT_EQ(print_model(*linked.root(), false), printed);
  EXPECT_EQ(printed, text);
}

}  // namespace
}  // namespace norvex::sysml
