// Syntax errors as the model builder reports them: each one once, as a parsing error, and never as a
// node that the builder does not know. Lists of expected tokens depend on the grammar's internals: only
// the lead of such a message is compared.
#include <gtest/gtest.h>

#include "sysml.parser/tests/model_text.hpp"

namespace norvex::sysml::testing {
namespace {

struct SyntaxCase {
  std::string_view name;
  bool kerml;
  std::string_view text;
  // The whole message, or its lead before ", expected one of [...]." when `listed`.
  std::string_view message;
  bool listed;
};

void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.name; }

class SyntaxErrors : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxErrors, AreReportedOnceAsParsingErrors) {
  const SyntaxCase& c = GetParam();
  const Built built = build_text(c.text, c.kerml);
  ASSERT_EQ(built.diagnostics.size(), 1u) << diagnostics_text(built.diagnostics);
  const Diagnostic& d = built.diagnostics[0];
  EXPECT_EQ(d.code ? code_text(*d.code) : "", "parsing-error");
  if (c.listed) {
    EXPECT_TRUE(d.message.starts_with(std::string(c.message) + ", expected one of [")) << d.message;
  } else {
    EXPECT_EQ(d.message, c.message);
  }
}

// An operator with nothing after it is an UNEXPECTED node of the grammar; a text that no token
// matches is a lexical error, reported with that text.
const SyntaxCase cases[] = {
    {"specialization without a type", false, "part def P :> ;", "Unexpected ':>'", true},
    {"typing without a type", false, "part p : ;", "Unexpected ':'", true},
    {"typing keywords without a type", false, "part p defined by ;", "Unexpected 'defined'", true},
    {"redefinition without a feature", false, "a :>> ;", "Unexpected ':>>'", true},
    {"KerML typing keywords without a type", true, "feature f typed by ;", "Unexpected 'typed'", true},
    {"unterminated string", false, "attribute a = \"abc", "Unexpected token '\"abc'.", false},
    {"unterminated quoted name", false, "part 'abc;", "Unexpected token ''abc;'.", false},
    {"control character after keywords", false, "part def \x01", "Unexpected token '\x01'.", false},
    {"control character after a value", false, "attribute a = 1 \x02", "Unexpected token '\x02'.", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, SyntaxErrors, ::testing::ValuesIn(cases));

}  // namespace
}  // namespace norvex::sysml::testing
