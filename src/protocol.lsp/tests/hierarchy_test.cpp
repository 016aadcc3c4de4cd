// Call and type hierarchies: JSON in, then the error or the JSON written back.
#include <gtest/gtest.h>

#include "protocol.lsp/records.hpp"
#include "protocol.lsp/tests/json_fragments.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

#define ITEM                                                             \
  R"("name":"f","kind":12,"uri":"file:///a","range":)" NORVEX_JSON_RANGE \
  R"(,"selectionRange":)" NORVEX_JSON_RANGE

TEST(HierarchyRecords, ReadAndWriteBack) {
  run_cases({
      written<CallHierarchyItem>("empty optionals: the free member is written as null", "{" ITEM "}",
                                 "{" ITEM R"(,"data":null})"),
      written<CallHierarchyItem>("data null is left out", "{" ITEM R"(,"data":null})", "{" ITEM "}"),
      same<CallHierarchyItem>("any data", "{" ITEM R"(,"data":{"id":[1,"x",null]}})"),
      written<CallHierarchyItem>("tags null", R"({"tags":null,)" ITEM R"(,"data":1})",
                                 "{" ITEM R"(,"data":1})"),
      same<CallHierarchyItem>(
          "in member order",
          R"({"name":"f","kind":12,"tags":[],"detail":"d","uri":"file:///a","range":)" NORVEX_JSON_RANGE
          R"(,"selectionRange":)" NORVEX_JSON_RANGE R"(,"data":"x"})"),
      fails<CallHierarchyItem>("a string kind", R"({"name":"f","kind":"12"})", error::not_number),
      fails<CallHierarchyItem>("no selection range",
                               R"({"name":"f","kind":12,"uri":"file:///a","range":)" NORVEX_JSON_RANGE "}",
                               invalid_argument),
      fails<CallHierarchyIncomingCallsParams>("no item", "{}", invalid_argument),
      fails<CallHierarchyIncomingCallsParams>("an item without uri", R"({"item":{"name":"f","kind":12}})",
                                              invalid_argument),
      same<CallHierarchyIncomingCallsParams>("tokens, then the item",
                                             R"({"workDoneToken":1,"partialResultToken":2,"item":{)" ITEM
                                             R"(,"data":3}})"),
      same<CallHierarchyOutgoingCall>("no ranges", R"({"to":{)" ITEM R"(,"data":1},"fromRanges":[]})"),
      fails<CallHierarchyOutgoingCall>("a bad range", R"({"to":{)" ITEM R"(},"fromRanges":[{}]})",
                                       invalid_argument),
      same<CallHierarchyIncomingCall>(
          "ranges", R"({"from":{)" ITEM R"(,"data":1},"fromRanges":[)" NORVEX_JSON_RANGE "]}"),
      fails<TypeHierarchyPrepareParams>("a bad token before the missing position",
                                        R"({"workDoneToken":[],"textDocument":{"uri":"file:///a"}})",
                                        error::exhausted_variants),
      same<CallHierarchyPrepareParams>(
          "the base, then the token",
          R"({"textDocument":{"uri":"file:///a"},"position":{"line":0,"character":0},"workDoneToken":1})"),
      same<TypeHierarchySupertypesParams>("an item", R"({"item":{)" ITEM R"(,"data":1}})"),
      same<TypeHierarchySubtypesParams>("an item", R"({"item":{)" ITEM R"(,"data":1}})"),
      same<TypeHierarchyItem>("an item", "{" ITEM R"(,"data":1})"),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp
