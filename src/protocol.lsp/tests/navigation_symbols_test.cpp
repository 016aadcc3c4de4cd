// Navigation and symbol results: JSON in, then the error or the JSON written back.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>
#include <string>

#include "protocol.lsp/records.hpp"
#include "protocol.lsp/tests/json_fragments.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

#define SYMBOL R"("name":"p","kind":5)"

TEST(NavigationAndSymbolRecords, ReadAndWriteBack) {
  run_cases({
      written<Location>("undeclared keys", R"({"uri":"file:///a","range":)" NORVEX_JSON_RANGE R"(,"x":1})",
                        R"({"uri":"file:///a","range":)" NORVEX_JSON_RANGE "}"),
      fails<Location>("no range", R"({"uri":"file:///a"})", invalid_argument),
      fails<Location>("a null range", R"({"uri":"file:///a","range":null})", invalid_argument),
      written<SelectionRange>("a null parent", R"({"range":)" NORVEX_JSON_RANGE R"(,"parent":null})",
                              R"({"range":)" NORVEX_JSON_RANGE "}"),
      same<SelectionRange>("a chain of three",
                           R"({"range":)" NORVEX_JSON_RANGE R"(,"parent":{"range":)" NORVEX_JSON_RANGE
                           R"(,"parent":{"range":)" NORVEX_JSON_RANGE "}}}"),
      fails<SelectionRange>("an innermost link without range",
                            R"({"range":)" NORVEX_JSON_RANGE R"(,"parent":{"range":)" NORVEX_JSON_RANGE
                            R"(,"parent":{}}})",
                            invalid_argument),
      same<Hover>("a plain marked string", R"({"contents":"text"})"),
      same<Hover>("markup", R"({"contents":{"kind":"markdown","value":"x"}})"),
      same<Hover>("a language string", R"({"contents":{"language":"l","value":"x"}})"),
      written<Hover>("markup wins over a language string",
                     R"({"contents":{"kind":"markdown","language":"l","value":"x"}})",
                     R"({"contents":{"kind":"markdown","value":"x"}})"),
      same<Hover>("an empty list", R"({"contents":[]})"),
      same<Hover>("a list of two", R"({"contents":["a",{"language":"l","value":"v"}]})"),
      fails<Hover>("null contents", R"({"contents":null})", error::exhausted_variants),
      fails<Hover>("numeric contents", R"({"contents":5})", error::exhausted_variants),
      fails<Hover>("a bad list element", R"({"contents":["a",5]})", error::exhausted_variants),
      written<Hover>("a null range", R"({"contents":"t","range":null})", R"({"contents":"t"})"),
      written<DocumentHighlight>("a null kind", R"({"range":)" NORVEX_JSON_RANGE R"(,"kind":null})",
                                 R"({"range":)" NORVEX_JSON_RANGE "}"),
      same<DocumentHighlight>("a kind", R"({"range":)" NORVEX_JSON_RANGE R"(,"kind":2})"),
      fails<SymbolInformation>("a string flag before the rest", R"({"deprecated":"yes"})", error::not_bool),
      fails<SymbolInformation>(
          "no name: the base is read last",
          R"({"kind":5,"deprecated":true,"location":{"uri":"file:///a","range":)" NORVEX_JSON_RANGE "}}",
          invalid_argument),
      written<SymbolInformation>(
          "base members first",
          R"({"location":{"uri":"file:///a","range":)" NORVEX_JSON_RANGE
          R"(},"deprecated":false,"containerName":"c","tags":[1],)" SYMBOL "}",
          "{" SYMBOL
          R"(,"tags":[1],"containerName":"c","deprecated":false,"location":{"uri":"file:///a","range":)" NORVEX_JSON_RANGE
          "}}"),
      same<DocumentSymbol>("empty children", "{" SYMBOL R"(,"range":)" NORVEX_JSON_RANGE
                                             R"(,"selectionRange":)" NORVEX_JSON_RANGE R"(,"children":[]})"),
      same<DocumentSymbol>("three levels",
                           "{" SYMBOL R"(,"range":)" NORVEX_JSON_RANGE
                           R"(,"selectionRange":)" NORVEX_JSON_RANGE R"(,"children":[{)" SYMBOL
                           R"(,"range":)" NORVEX_JSON_RANGE R"(,"selectionRange":)" NORVEX_JSON_RANGE
                           R"(,"children":[{)" SYMBOL R"(,"range":)" NORVEX_JSON_RANGE
                           R"(,"selectionRange":)" NORVEX_JSON_RANGE "}]}]}"),
      fails<DocumentSymbol>("a child without selection range",
                            "{" SYMBOL R"(,"range":)" NORVEX_JSON_RANGE
                            R"(,"selectionRange":)" NORVEX_JSON_RANGE R"(,"children":[{)" SYMBOL
                            R"(,"range":)" NORVEX_JSON_RANGE "}]}",
                            invalid_argument),
      same<WorkspaceSymbol>("a location",
                            "{" SYMBOL R"(,"location":{"uri":"file:///a","range":)" NORVEX_JSON_RANGE
                            R"(},"data":2})"),
      written<WorkspaceSymbol>("a location without range", "{" SYMBOL R"(,"location":{"uri":"file:///a"}})",
                               "{" SYMBOL R"(,"location":{"uri":"file:///a"},"data":null})"),
      // An object holding "range" is a Location only: a malformed range is an error, not dropped.
      fails<WorkspaceSymbol>("a malformed range", "{" SYMBOL R"(,"location":{"uri":"file:///a","range":5}})",
                             invalid_argument),
      fails<WorkspaceSymbol>("a range without uri",
                             "{" SYMBOL R"(,"location":{"range":)" NORVEX_JSON_RANGE "}}", invalid_argument),
      fails<WorkspaceSymbol>("no uri at all", "{" SYMBOL R"(,"location":{}})", error::exhausted_variants),
      fails<WorkspaceSymbol>("no location", "{" SYMBOL "}", invalid_argument),
      written<CodeLens>("absent data is written as null", R"({"range":)" NORVEX_JSON_RANGE "}",
                        R"({"range":)" NORVEX_JSON_RANGE R"(,"data":null})"),
      same<CodeLens>("data", R"({"range":)" NORVEX_JSON_RANGE R"(,"data":{"id":3}})"),
      written<CodeLens>("a null command", R"({"range":)" NORVEX_JSON_RANGE R"(,"command":null,"data":1})",
                        R"({"range":)" NORVEX_JSON_RANGE R"(,"data":1})"),
      written<DocumentLink>("null target and tooltip",
                            R"({"range":)" NORVEX_JSON_RANGE R"(,"target":null,"tooltip":null,"data":null})",
                            R"({"range":)" NORVEX_JSON_RANGE "}"),
      fails<ColorInformation>("a colour without alpha",
                              R"({"range":)" NORVEX_JSON_RANGE R"(,"color":{"red":1,"green":1,"blue":1}})",
                              invalid_argument),
      fails<PrepareRenameResult0>("a numeric placeholder",
                                  R"({"range":)" NORVEX_JSON_RANGE R"(,"placeholder":7})", error::not_string),
      same<PrepareRenameResult>("a range", NORVEX_JSON_RANGE),
      same<PrepareRenameResult>("a range and placeholder",
                                R"({"range":)" NORVEX_JSON_RANGE R"(,"placeholder":"p"})"),
      same<PrepareRenameResult>("a default behaviour", R"({"defaultBehavior":true})"),
      same<LinkedEditingRanges>("ranges", R"({"ranges":[)" NORVEX_JSON_RANGE R"(],"wordPattern":"\\w+"})"),
  });
}

// Wire input is parsed with at most 32 levels of nesting, which bounds the recursion of these readers.
boost::json::value parse_message(const std::string& text) {
  boost::json::parse_options options;
  options.max_depth = 32;
  return boost::json::parse(text, {}, options);
}

TEST(NavigationAndSymbolRecords, ChainsAsDeepAsTheParserAllows) {
  // Link k of a selection range chain is an object at nesting level k, its range's positions at k + 2.
  std::string chain;
  for (int i = 0; i < 30; ++i)
    chain += std::string(R"({"range":)") + NORVEX_JSON_RANGE + (i < 29 ? R"(,"parent":)" : "");
  chain += std::string(30, '}');
  const auto ranges = boost::json::try_value_to<SelectionRange>(parse_message(chain));
  ASSERT_TRUE(ranges);
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(*ranges)),
            boost::json::serialize(boost::json::parse(chain)));
  EXPECT_THROW(parse_message(R"({"parent":)" + chain + "}"), boost::system::system_error);

  // Symbol k of a document symbol chain is an object at level 2k - 1.
  std::string tree;
  for (int i = 0; i < 15; ++i) {
    tree += std::string("{" SYMBOL R"(,"range":)") + NORVEX_JSON_RANGE + R"(,"selectionRange":)" +
            NORVEX_JSON_RANGE + (i < 14 ? R"(,"children":[)" : "");
  }
  for (int i = 0; i < 14; ++i) tree += "}]";
  tree += "}";
  const auto symbols = boost::json::try_value_to<DocumentSymbol>(parse_message(tree));
  ASSERT_TRUE(symbols);
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(*symbols)),
            boost::json::serialize(boost::json::parse(tree)));
}

}  // namespace
}  // namespace norvex::protocol::lsp
