// Notebook records: JSON in, then the error or the JSON written back.
#include <gtest/gtest.h>

#include <variant>

#include "protocol.lsp/records.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

TEST(NotebookRecords, ReadAndWriteBack) {
  using Selector =
      std::variant<NotebookDocumentSyncOptionsNotebookSelector, NotebookDocumentSyncOptionsNotebookSelector0>;
  run_cases({
      written<NotebookCellArrayChange>("null cells", R"({"start":0,"deleteCount":0,"cells":null})",
                                       R"({"start":0,"deleteCount":0})"),
      same<NotebookCellArrayChange>("no cells", R"({"start":0,"deleteCount":0,"cells":[]})"),
      written<NotebookCellArrayChange>("a start from a double", R"({"start":2.0,"deleteCount":0})",
                                       R"({"start":2,"deleteCount":0})"),
      fails<NotebookCellArrayChange>("a negative start", R"({"start":-1,"deleteCount":0})", error::not_exact),
      fails<NotebookCellArrayChange>("a string start", R"({"start":"2","deleteCount":0})", error::not_number),
      fails<NotebookCellArrayChange>("no delete count", R"({"start":0})", invalid_argument),
      written<NotebookCell>("null metadata and summary",
                            R"({"kind":2,"document":"file:///c","metadata":null,"executionSummary":null})",
                            R"({"kind":2,"document":"file:///c"})"),
      same<NotebookCell>("empty metadata", R"({"kind":1,"document":"file:///c","metadata":{}})"),
      fails<NotebookCell>("metadata an array", R"({"kind":1,"document":"file:///c","metadata":[]})",
                          error::not_object),
      written<NotebookDocumentChangeEventCellsStructure>(
          "null opens and closes", R"({"array":{"start":0,"deleteCount":1},"didOpen":null,"didClose":null})",
          R"({"array":{"start":0,"deleteCount":1}})"),
      fails<DidCloseNotebookDocumentParams>("no cell documents",
                                            R"({"notebookDocument":{"uri":"file:///n"}})", invalid_argument),
      same<DidCloseNotebookDocumentParams>(
          "closing no cells", R"({"notebookDocument":{"uri":"file:///n"},"cellTextDocuments":[]})"),
      same<DidSaveNotebookDocumentParams>("a save", R"({"notebookDocument":{"uri":"file:///n"}})"),
      same<NotebookDocumentSyncOptionsNotebookSelector>("a notebook type", R"({"notebook":"jupyter"})"),
      same<NotebookDocumentSyncOptionsNotebookSelector>("a filter with a type",
                                                        R"({"notebook":{"notebookType":"j","pattern":"*"}})"),
      same<NotebookDocumentSyncOptionsNotebookSelector>(
          "a scheme filter", R"({"notebook":{"scheme":"file"},"cells":[{"language":"sysml"}]})"),
      fails<NotebookDocumentSyncOptionsNotebookSelector>("an empty filter", R"({"notebook":{}})",
                                                         error::exhausted_variants),
      fails<NotebookDocumentSyncOptionsNotebookSelector>("a numeric notebook", R"({"notebook":1})",
                                                         error::exhausted_variants),
      fails<NotebookDocumentSyncOptionsNotebookSelector>("no notebook", R"({"cells":[]})", invalid_argument),
      same<NotebookDocumentSyncOptionsNotebookSelector0>("cells only", R"({"cells":[{"language":"sysml"}]})"),
      written<NotebookDocumentSyncOptionsNotebookSelector0>(
          "a null notebook", R"({"notebook":null,"cells":[]})", R"({"cells":[]})"),
      fails<NotebookDocumentSyncOptionsNotebookSelector0>("no cells", R"({"notebook":"j"})",
                                                          invalid_argument),
  });
  // A selector entry with a notebook is the first form; with a null notebook and cells the second.
  const auto first =
      boost::json::try_value_to<Selector>(boost::json::parse(R"({"notebook":"j","cells":[]})"));
  const auto second =
      boost::json::try_value_to<Selector>(boost::json::parse(R"({"notebook":null,"cells":[]})"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->index(), 0U);
  EXPECT_EQ(second->index(), 1U);
}

}  // namespace
}  // namespace norvex::protocol::lsp
