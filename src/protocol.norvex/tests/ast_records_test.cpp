// The records of the server's syntax-tree requests: JSON in, then the error or the JSON written back.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>

#include "protocol.norvex/records.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::norvex {
namespace {

using namespace ::norvex::protocol::testing;

constexpr const char* range = R"({"start":{"line":0,"character":0},"end":{"line":1,"character":0}})";

TEST(AstRecords, ReadAndWriteBack) {
  const std::string symbol = std::string(R"({"id":"1-2-3","label":"part p","kind":5,"range":)") + range + "}";
  const std::string symbol_reordered = std::string(R"({"range":)") + range +
                                       R"(,"kind":5,"label":"part p","id":"1-2-3","type":null,"tags":null})";
  const std::string full =
      std::string(R"({"id":"i","label":"l","type":"t","detail":"d","tags":[1],"kind":7,"range":)") + range +
      R"(,"selectionRange":)" + range +
      R"(,"tooltip":{"kind":"markdown","value":"v"},"children":[{"id":"c","label":"c","kind":1,"range":)" +
      range + "}]}";
  const std::string string_kind = std::string(R"({"id":"1","label":"l","kind":"5","range":)") + range + "}";
  const std::string tag_too_large =
      std::string(R"({"id":"1","label":"l","tags":[256],"kind":5,"range":)") + range + "}";
  const std::string resolve_full = std::string("[") + symbol + ",null," + symbol + "]";
  run_cases({
      same<AstRootParams>("only a text document", R"({"textDocument":{"uri":"file:///a.sysml"}})"),
      same<AstRootParams>("a string token",
                          R"({"workDoneToken":"w","textDocument":{"uri":"file:///a.sysml"}})"),
      same<AstRootParams>("a number token",
                          R"({"workDoneToken":5,"textDocument":{"uri":"file:///a.sysml"}})"),
      written<AstRootParams>("a null token",
                             R"({"workDoneToken":null,"textDocument":{"uri":"file:///a.sysml"}})",
                             R"({"textDocument":{"uri":"file:///a.sysml"}})"),
      fails<AstRootParams>("a boolean token", R"({"workDoneToken":true,"textDocument":{"uri":"file:///a"}})",
                           error::exhausted_variants),
      fails<AstRootParams>("no text document", "{}", invalid_argument),
      fails<AstRootParams>("an array", "[]", invalid_argument),
      fails<AstRootParams>("null", "null", invalid_argument),
      same<AstResolveParams>("a node", R"({"textDocument":{"uri":"file:///a"},"id":"4-1-7"})"),
      fails<AstResolveParams>("a numeric id", R"({"textDocument":{"uri":"file:///a"},"id":4})",
                              error::not_string),
      same<AstRevealParams>("a node to reveal", R"({"textDocument":{"uri":"file:///a"},"id":"4-1-7"})"),
      same<AstResolveFullParams>("no ids", R"({"textDocument":{"uri":"file:///a"},"ids":[]})"),
      fails<AstResolveFullParams>("a numeric id", R"({"textDocument":{"uri":"file:///a"},"ids":["a",1]})",
                                  error::not_string),
      same<AstSymbol>("required members only", symbol.c_str()),
      written<AstSymbol>("in member order", symbol_reordered.c_str(), symbol.c_str()),
      fails<AstSymbol>("a string kind", string_kind.c_str(), error::not_number),
      fails<AstSymbol>("a tag above one byte", tag_too_large.c_str(), error::not_exact),
      fails<AstSymbol>("no range", R"({"id":"1","label":"l","kind":5})", invalid_argument),
      same<AstResolveFullResult>("written flat: symbol members, then tooltip and children", full.c_str()),
      same<AstResolveResult>("nothing", "{}"),
      same<AstRootResult>("an empty result", "null"),
      same<AstRootResult>("an empty list", "[]"),
      same<AstResolveOptionalResult>("no node", "null"),
      same<AstRevealResult>("ids", R"(["a","b"])"),
      same<AstResolveFullResults>("a missing element is null", resolve_full.c_str()),
      same<AstResolveFullResults>("no result", "null"),
  });
  // Written from memory: an empty result is null, an empty list [].
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(AstRootResult())), "null");
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(AstRootResult(std::in_place))), "[]");
}

}  // namespace
}  // namespace norvex::protocol::norvex
