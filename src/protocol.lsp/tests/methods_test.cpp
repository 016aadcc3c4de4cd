// The conversion entry points of the methods' types: the composite results with their trial orders,
// the workspace symbol result read by its keys, and every parameter type of the method table.
#include "protocol.lsp/methods.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/mp11/algorithm.hpp>
#include <string>
#include <type_traits>
#include <variant>

#include "protocol.lsp/tests/json_fragments.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

#define LOCATION R"({"uri":"file:///a","range":)" NORVEX_JSON_RANGE "}"
#define LINK                                                     \
  R"({"targetUri":"file:///a","targetRange":)" NORVEX_JSON_RANGE \
  R"(,"targetSelectionRange":)" NORVEX_JSON_RANGE "}"
#define SYMBOL_INFORMATION R"({"name":"p","kind":5,"location":)" LOCATION "}"
#define DOCUMENT_SYMBOL \
  R"({"name":"p","kind":5,"range":)" NORVEX_JSON_RANGE R"(,"selectionRange":)" NORVEX_JSON_RANGE "}"

template <class T>
Outcome through_entry_points(const boost::json::value& input) {
  auto read = lsp::read<T>(input);
  if (!read) return {read.error(), {}};
  return {{}, lsp::write<T>(*read)};
}

template <class T>
Case entry(const char* label, const char* input, const char* output) {
  return {label, &through_entry_points<T>, input, output};
}

template <class T, class E>
Case entry_fails(const char* label, const char* input, E expected) {
  return {label, &through_entry_points<T>, input, nullptr, make_error_code(expected)};
}

// The alternative that a JSON value reads as, nested variants followed inwards.
template <class T>
std::string alternatives(const char* input) {
  const auto read = lsp::read<T>(boost::json::parse(input));
  if (!read) return read.error().message();
  std::string path = std::to_string(read->index());
  if constexpr (std::is_same_v<T, DefinitionResult>) {
    if (read->index() == 1) path += "." + std::to_string(std::get<1>(*read).index());
  }
  return path;
}

TEST(MethodResults, NestedDefinitionResult) {
  EXPECT_EQ(alternatives<DefinitionResult>("null"), "0");
  EXPECT_EQ(alternatives<DefinitionResult>(LOCATION), "1.0");
  // An empty array is the inner variant's array of locations.
  EXPECT_EQ(alternatives<DefinitionResult>("[]"), "1.1");
  EXPECT_EQ(alternatives<DefinitionResult>("[" LOCATION "]"), "1.1");
  EXPECT_EQ(alternatives<DefinitionResult>("[" LINK "]"), "2");
  EXPECT_EQ(alternatives<DefinitionPartialResult>("[]"), "0");
  EXPECT_EQ(alternatives<DefinitionPartialResult>("[" LINK "]"), "1");
  run_cases({
      entry_fails<DefinitionResult>("a location and a link", "[" LOCATION "," LINK "]",
                                    error::exhausted_variants),
      entry_fails<DefinitionResult>("an object that is no location", "{}", error::exhausted_variants),
      entry_fails<DefinitionPartialResult>("null", "null", error::exhausted_variants),
      entry<DefinitionResult>("links", "[" LINK "]", "[" LINK "]"),
  });
}

TEST(MethodResults, WorkspaceSymbolsByTheirKeys) {
  EXPECT_EQ(alternatives<WorkspaceSymbolResult>("null"), "0");
  EXPECT_EQ(alternatives<WorkspaceSymbolResult>("[]"), "1");
  EXPECT_EQ(alternatives<WorkspaceSymbolResult>("[" SYMBOL_INFORMATION "," SYMBOL_INFORMATION "]"), "1");
  // The last element alone carries "data", null included: all are workspace symbols.
  EXPECT_EQ(alternatives<WorkspaceSymbolResult>(
                "[" SYMBOL_INFORMATION R"(,{"name":"q","kind":5,"location":)" LOCATION R"(,"data":null}])"),
            "2");
  EXPECT_EQ(alternatives<WorkspaceSymbolResult>(
                R"([{"name":"q","kind":5,"location":{"uri":"file:///a"}},)" SYMBOL_INFORMATION "]"),
            "2");
  run_cases({
      // A number never decides: the array reads as symbol informations and fails at the number.
      entry_fails<WorkspaceSymbolResult>("a number first", "[1," SYMBOL_INFORMATION "]", invalid_argument),
      entry_fails<WorkspaceSymbolResult>("an object", "{}", invalid_argument),
      entry_fails<WorkspaceSymbolResult>("a string", R"("x")", invalid_argument),
      entry<WorkspaceSymbolResult>("informations written as read", "[" SYMBOL_INFORMATION "]",
                                   "[" SYMBOL_INFORMATION "]"),
  });
  const auto object = lsp::read<WorkspaceSymbolResult>(boost::json::parse("{}"));
  ASSERT_FALSE(object);
  EXPECT_NE(std::string(object.error().location().file_name()).find("workspace_symbol_result.cpp"),
            std::string::npos);
}

TEST(MethodResults, CompositeAndNullableResults) {
  using DocumentSymbols = methods::TextDocumentDocumentSymbol::Result;
  using Completion = methods::TextDocumentCompletion::Result;
  using CodeActions = methods::TextDocumentCodeAction::Result;
  EXPECT_EQ(alternatives<DocumentSymbols>("null"), "0");
  EXPECT_EQ(alternatives<DocumentSymbols>("[]"), "1");
  EXPECT_EQ(alternatives<DocumentSymbols>("[" SYMBOL_INFORMATION "]"), "1");
  EXPECT_EQ(alternatives<DocumentSymbols>("[" DOCUMENT_SYMBOL "]"), "2");
  EXPECT_EQ(alternatives<Completion>("null"), "0");
  EXPECT_EQ(alternatives<Completion>("[]"), "1");
  EXPECT_EQ(alternatives<Completion>(R"({"isIncomplete":false,"items":[]})"), "2");
  run_cases({
      entry<methods::TextDocumentFoldingRange::Result>("no result", "null", "null"),
      entry<methods::TextDocumentFoldingRange::Result>("no ranges", "[]", "[]"),
      entry_fails<methods::TextDocumentFoldingRange::Result>("an object", "{}", error::not_array),
      entry_fails<DocumentSymbols>("a bad element of each form",
                                   "[" SYMBOL_INFORMATION "," DOCUMENT_SYMBOL "]", error::exhausted_variants),
      entry_fails<Completion>("a list without items", R"({"isIncomplete":false})", error::exhausted_variants),
      entry<CodeActions>("commands and actions", R"([{"title":"t","command":"c"},{"title":"a","data":1}])",
                         R"([{"title":"t","command":"c"},{"title":"a","data":1}])"),
      entry_fails<CodeActions>("an element of neither", R"([{"command":"c"}])", error::exhausted_variants),
      entry<methods::TextDocumentPrepareRename::Result>("a range", NORVEX_JSON_RANGE, NORVEX_JSON_RANGE),
      entry<methods::TextDocumentPrepareRename::Result>("no result", "null", "null"),
      entry_fails<methods::TextDocumentPrepareRename::Result>("an array", "[]", error::exhausted_variants),
      entry<methods::WorkspaceExecuteCommand::Result>("any value", R"({"x":[1]})", R"({"x":[1]})"),
      entry<methods::WorkspaceExecuteCommand::Result>("null", "null", "null"),
      entry<methods::TextDocumentSemanticTokensFull::Result>("no tokens", "null", "null"),
      entry_fails<methods::TextDocumentSemanticTokensFull::Result>("an array", "[]", invalid_argument),
      entry<methods::TextDocumentSemanticTokensFullDelta::Result>("a delta", R"({"edits":[]})",
                                                                  R"({"edits":[]})"),
      entry<methods::TextDocumentDiagnostic::Result>("an unchanged report",
                                                     R"({"kind":"unchanged","resultId":"1"})",
                                                     R"({"kind":"unchanged","resultId":"1"})"),
      entry<methods::WorkspaceConfiguration::Result>("values of every kind", R"([1,null,"s"])",
                                                     R"([1,null,"s"])"),
      entry_fails<methods::WorkspaceConfiguration::Result>("null", "null", error::not_array),
  });
}

TEST(MethodTable, EveryParameterTypeReadsAnEmptyObjectWithoutThrowing) {
  const boost::json::value empty = boost::json::object();
  std::size_t with_params = 0;
  boost::mp11::mp_for_each<boost::mp11::mp_transform<boost::mp11::mp_identity, methods::All>>(
      [&](auto method) {
        using Method = typename decltype(method)::type;
        if constexpr (!std::is_void_v<typename Method::Params>) {
          ++with_params;
          SCOPED_TRACE(std::string(Method::name));
          EXPECT_NO_THROW({
            const auto read = lsp::read<typename Method::Params>(empty);
            if (read) EXPECT_FALSE(lsp::write<typename Method::Params>(*read).is_null());
          });
        }
      });
  EXPECT_GT(with_params, 70U);
}

TEST(MethodTable, MethodsNameTheirTypes) {
  static_assert(std::is_same_v<methods::TextDocumentHover::Params, HoverParams>);
  static_assert(std::is_same_v<methods::TextDocumentHover::Result, std::optional<Hover>>);
  static_assert(std::is_void_v<methods::TextDocumentDidOpen::Result>);
  static_assert(std::is_same_v<methods::Initialize::Result, InitializeResult<LSPAny>>);
  static_assert(std::is_same_v<methods::TextDocumentDefinition::Result, DefinitionResult>);
  static_assert(std::is_same_v<methods::WorkspaceSymbol::Result, WorkspaceSymbolResult>);
  // One type, one pair of entry points, for every method that carries it.
  static_assert(
      std::is_same_v<methods::TextDocumentDeclaration::Result, methods::TextDocumentImplementation::Result>);
  EXPECT_EQ(methods::TextDocumentSemanticTokensFull::name, "textDocument/semanticTokens/full");
}

}  // namespace
}  // namespace norvex::protocol::lsp
