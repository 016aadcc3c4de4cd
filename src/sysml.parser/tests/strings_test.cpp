// Names and string literals: quotes dropped, escapes resolved, invalid escapes kept and reported once
// each at the offset of their backslash.
#include "sysml.parser/util/strings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/contract_capture.hpp"

namespace norvex::sysml {
namespace {

struct Escapes {
  std::vector<std::pair<std::size_t, std::string>> seen;
  InvalidEscapeCb callback() {
    return {this, [](void* context, std::size_t offset, std::string_view rest) {
              static_cast<Escapes*>(context)->seen.emplace_back(offset, std::string(rest));
            }};
  }
};

struct NameCase {
  std::string_view name;
  std::string_view value;
  std::vector<std::pair<std::size_t, std::string>> escapes;
};

TEST(Identifiers, UnquoteAndUnescape) {
  const NameCase cases[] = {
      {"plain", "plain", {}},
      {"back\\slash", "back\\slash", {}},  // basic names are taken as written
      {"'a\\'b'", "a'b", {}},
      {"'a\\nb'", "a\nb", {}},
      {"'\\b\\f\\r\\t\\\"\\\\'", "\b\f\r\t\"\\", {}},
      {"'a\\qb'", "a\\qb", {{2, "qb'"}}},
      {"'x\\1 y\\2'", "x\\1 y\\2", {{2, "1 y\\2'"}, {6, "2'"}}},
      {"'abc\\'", "abc\\", {}},  // a trailing backslash stays, unreported
      {"''", "", {}},
      {"'", "", {}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    Escapes escapes;
    const StringID name = parse_as_identifier(c.name, escapes.callback(), 10);
    EXPECT_EQ(name.view(), c.value) << c.name;
    std::vector<std::pair<std::size_t, std::string>> expected;
    for (const auto& [offset, rest] : c.escapes)
      expected.emplace_back(offset + 10, rest.substr(0, rest.size() - 1));
    EXPECT_EQ(escapes.seen, expected) << c.name;
  }
  EXPECT_EQ(parse_as_identifier(""), StringID{});
}

TEST(StringLiterals, UnquoteAndUnescape) {
  const NameCase cases[] = {
      {"\"plain\"", "plain", {}},
      {"\"tab\\there\"", "tab\there", {}},
      {"\"bad \\q\"", "bad \\q", {{5, "q"}}},
      {"unquoted \\z", "unquoted \\z", {{9, "z"}}},
      {"\"\"", "", {}},
  };
  for (const auto& c : cases) {
    Escapes escapes;
    std::pmr::string out;
    parse_as_string_to(std::back_inserter(out), c.name, escapes.callback(), 0);
    EXPECT_EQ(out, c.value) << c.name;
    EXPECT_EQ(escapes.seen.size(), c.escapes.size()) << c.name;
    for (std::size_t i = 0; i < std::min(escapes.seen.size(), c.escapes.size()); ++i)
      EXPECT_EQ(escapes.seen[i].first, c.escapes[i].first) << c.name;
  }
}

class UnbalancedQuotes : public norvex::testing::ContractCapture {};

TEST_F(UnbalancedQuotes, AreABrokenContract) {
  const auto name = norvex::testing::expect_contract_failure([] { (void)parse_as_identifier("'open"); });
  EXPECT_EQ(name.message, "Expected balanced quotes but received 'open");
  const auto literal = norvex::testing::expect_contract_failure([] {
    std::pmr::string out;
    parse_as_string_to(std::back_inserter(out), "\"open", {}, 0);
  });
  EXPECT_EQ(literal.message, "Expected balanced quotes but received \"open");
}

}  // namespace
}  // namespace norvex::sysml
