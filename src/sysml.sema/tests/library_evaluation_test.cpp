// The bounds and model-level values of the analysed standard library, evaluated by the library
// evaluation program, and quantities over the library's prefixed units.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "sysml.interpreter/classification.hpp"
#include "sysml.interpreter/compiler.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.sema/tests/analysed_library.hpp"
#include "sysml.sema/tests/run_program.hpp"
#include "testing/build_paths.hpp"

namespace norvex::sysml::testing {
namespace {

// One "error:" line of the program: FILE:LINE: CODE: OWNER: MESSAGE.
struct ListedError {
  std::string place;
  std::string code;
  std::string owner;
  std::string message;
};

std::vector<ListedError> listed_errors(const std::string& output) {
  static const std::regex line{R"(^error: ([^:]+:\d+): ([a-z-]+): (.*): ([^:]+)$)"};
  std::vector<ListedError> errors;
  std::istringstream in{output};
  for (std::string text; std::getline(in, text);) {
    if (!text.starts_with("error: ")) continue;
    std::smatch m;
    if (std::regex_match(text, m, line))
      errors.push_back({m[1], m[2], m[3], m[4]});
    else
      ADD_FAILURE() << "unreadable line: " << text;
  }
  return errors;
}

// Units whose value applies an operator to other units (`joule : EnergyUnit = N*m`): outside quantity
// evaluation a unit is an element, and operators have no kernel for elements.
bool unit_operator_error(const ListedError& e) {
  static const std::regex unit_file{
      R"(^Domain Libraries/Quantities and Units/(SI|USCustomaryUnits)\.sysml:\d+$)"};
  static const std::regex message{
      R"(^Invalid operator '[*/^]' for types '(element|integer|rational)' and '(element|integer|rational)'$)"};
  return e.code == "type-error" && std::regex_match(e.place, unit_file) &&
         std::regex_match(e.message, message) && e.message.find("element") != std::string::npos;
}

TEST(LibraryEvaluation, KernelAndSystemsEvaluateDomainReportsOnlyOperatorsOnUnits) {
  const std::string output =
      run_program(fmt::format("{}/norvex_sysml_sema_evaluate_library 2>&1", NORVEX_TEST_PROGRAM_DIR));
  EXPECT_NE(output.find("library: 94 documents"), std::string::npos) << output;
  for (const char* folder : {"Kernel Libraries", "Systems Library", "Domain Libraries"})
    EXPECT_NE(output.find(fmt::format("count: {}: ok: ", folder)), std::string::npos) << folder;

  // Bounds such as `[tdNum]` (a feature whose value reads the Boolean parameter `isTriggerDuring`) or
  // `Number[1..n]` (n calls the library function `reduce`) depend on an instance: not evaluated.
  static const std::regex unevaluable{R"(; ([1-9]\d*) bounds not model-level evaluable)"};
  EXPECT_TRUE(std::regex_search(output, unevaluable)) << output;

  std::size_t unit_errors = 0;
  bool joule = false;
  for (const ListedError& e : listed_errors(output)) {
    if (unit_operator_error(e)) {
      // Listed one by one: each is a unit declared by an expression over other units.
      ++unit_errors;
      joule = joule || e.owner == "SI::joule";
      fmt::print("unit operator: {}: {}: {}\n", e.place, e.owner, e.message);
      continue;
    }
    ADD_FAILURE() << e.place << ": " << e.code << ": " << e.owner << ": " << e.message;
  }
  EXPECT_GT(unit_errors, 100u);
  // Declared before `newton`, whose value it uses: evaluable all the same.
  EXPECT_TRUE(joule);
}

// Quantities over the library's units: a unit evaluates to its factor in SI base units, a prefixed unit
// through its prefix's conversion factor (kilo 1E3, milli 1E-3, mega 1E6) times its reference unit.
TEST(LibraryEvaluation, PrefixedUnitsEvaluateThroughTheirPrefix) {
  auto built = build_against_library(R"(package Q {
  private import SI::*;
  attribute kilometre = 1 [km];
  attribute metres = 1000 [m];
  attribute same = 1 [km] == 1000 [m];
  attribute longer = 2 [km] > 1999 [m];
  attribute millimetres = 5 [mm];
  attribute megajoules = 2 [MJ];
  attribute kilograms = 3 [kg];
  attribute grams = 3000 [g];
  attribute hours = 2 [h];
}
)");
  ASSERT_TRUE(built.success);
  auto compiler = vm::Compiler::create();
  auto value_of = [&](std::string_view name) -> std::string {
    for (auto [kind, element] : built.document->elements_with_subtypes(Types::Feature)) {
      if (element_path(*element) != fmt::format("Q::{}", name)) continue;
      const Expression* value = vm::value_expression(element->cast<Feature>());
      if (value == nullptr) return "no value expression";
      auto result = compiler->evaluate_to_report(
          *value, {.stdlib = analysed_library().cache.get(), .experimental_quantities = true});
      std::string text = result.value ? fmt::format("{} {}", result.value->kind(), *result.value) : "none";
      for (const Diagnostic& d : result.report.diagnostics) text += " | " + d.message;
      return text;
    }
    return "missing";
  };
  struct Case {
    std::string_view name;
    std::string_view expected;
  };
  const Case cases[] = {
      {"kilometre", "rational 1000"}, {"metres", "rational 1000"},       {"same", "bool true"},
      {"longer", "bool true"},        {"millimetres", "rational 0.005"}, {"megajoules", "rational 2000000"},
      {"kilograms", "rational 3"},    {"grams", "rational 3"},           {"hours", "rational 7200"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace norvex::sysml::testing
