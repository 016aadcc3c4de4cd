#include "protocol.lsp/enumerations.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <vector>

#include "protocol/enumerations.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using boost::json::error;
using namespace norvex::protocol::testing;

template <class E>
void expect_read(const char* input, E expected) {
  const auto read = boost::json::try_value_to<E>(boost::json::parse(input));
  ASSERT_TRUE(read) << input;
  EXPECT_EQ(*read, expected) << input;
}

TEST(Enumerations, StringValued) {
  expect_read(R"("markdown")", MarkupKind::Markdown);
  expect_read(R"("Markdown")", MarkupKind::PlainText);
  expect_read(R"("refactor.extract")", CodeActionKind::RefactorExtract);
  expect_read(R"("source.fixAll")", CodeActionKind::SourceFixAll);
  expect_read(R"("")", CodeActionKind::Empty);
  // An encoding the server does not know is never taken for UTF-8.
  expect_read(R"("unknown")", PositionEncodingKind::Unknown);
  expect_read(R"("x-custom")", PositionEncodingKind::Unknown);
  expect_read(R"("utf-32")", PositionEncodingKind::UTF32);
  expect_read(R"("x-custom")", SemanticTokenTypes::Namespace);
  expect_read(R"("decorator")", SemanticTokenTypes::Decorator);
  expect_read(R"("defaultLibrary")", SemanticTokenModifiers::DefaultLibrary);
  expect_read(R"("textOnlyTransactional")", FailureHandlingKind::TextOnlyTransactional);
  expect_read(R"("anything")", TokenFormat::Relative);
  expect_read(R"("verbose")", ::norvex::protocol::TraceValues::Verbose);
  expect_read(R"("loud")", ::norvex::protocol::TraceValues::Off);
  run_cases({
      written<CodeActionKind>("a sub-kind reads as the empty kind", R"("refactor.extract.function")",
                              R"("")"),
      same<FoldingRangeKind>("region", R"("region")"),
      written<FoldingRangeKind>("an unknown kind", R"("fold")", R"("comment")"),
      fails<MarkupKind>("a number", "1", error::not_string),
      fails<MarkupKind>("null", "null", error::not_string),
      fails<TokenFormat>("a number", "0", error::not_string),
  });
}

TEST(Enumerations, StringValuedWriters) {
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(CodeActionKind::Empty)), R"("")");
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(static_cast<CodeActionKind>(9))), R"("unknown")");
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(static_cast<PositionEncodingKind>(7))),
            R"("unknown")");
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(static_cast<TokenFormat>(1))), R"("unknown")");
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(UniquenessLevel::Global)), R"("global")");
}

TEST(Enumerations, IntegerValued) {
  expect_read("5", SymbolKind::Class);
  expect_read("5.0", SymbolKind::Class);
  expect_read("0", TextDocumentSyncKind::None);
  run_cases({
      same<SymbolKind>("an undefined number is kept", "200"),
      same<WatchKind>("combined bits", "7"),
      written<MessageType>("an integral double", "3.0", "3"),
      fails<SymbolKind>("above one byte", "256", error::not_exact),
      fails<SymbolKind>("negative", "-1", error::not_exact),
      fails<SymbolKind>("fractional", "1.5", error::not_exact),
      fails<SymbolKind>("a string", R"("5")", error::not_number),
      fails<SymbolKind>("null", "null", error::not_number),
  });
  EXPECT_TRUE(boost::json::value_from(SymbolKind::File).is_uint64());
}

TEST(Enumerations, ArraysFailAtTheFirstBadElement) {
  run_cases({
      same<std::pmr::vector<SymbolKind>>("undefined numbers included", "[1,26,99]"),
      fails<std::pmr::vector<SymbolKind>>("a string element", R"([1,"x",300])", error::not_number),
      same<std::pmr::vector<SymbolKind>>("empty", "[]"),
      fails<std::pmr::vector<SymbolKind>>("null", "null", error::not_array),
      written<std::pmr::vector<CodeActionKind>>("unknown kinds", R"(["quickfix","x"])", R"(["quickfix",""])"),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp
