// Window requests, registration and commands: JSON in, then the error or the JSON written back.
#include <gtest/gtest.h>

#include "protocol.lsp/records.hpp"
#include "protocol/tests/round_trip.hpp"

namespace norvex::protocol::lsp {
namespace {

using namespace norvex::protocol::testing;

TEST(WindowRegistrationAndCommands, ReadAndWriteBack) {
  run_cases({
      // The optional free member: absent reads as null and is written back as null; null reads as
      // absent and is not written.
      written<Registration>("absent options", R"({"id":"1","method":"m"})",
                            R"({"id":"1","method":"m","registerOptions":null})"),
      written<Registration>("null options", R"({"id":"1","method":"m","registerOptions":null})",
                            R"({"id":"1","method":"m"})"),
      same<Registration>("options", R"({"id":"1","method":"m","registerOptions":{"documentSelector":null}})"),
      same<UnregistrationParams>("the key as the protocol spells it", R"({"unregisterations":[]})"),
      fails<UnregistrationParams>("the key as English spells it", R"({"unregistrations":[]})",
                                  invalid_argument),
      fails<RegistrationParams>("no registrations", "{}", invalid_argument),
      fails<RegistrationParams>("registrations an object", R"({"registrations":{}})", error::not_array),
      written<Command>("null arguments", R"({"title":"t","command":"c","arguments":null})",
                       R"({"title":"t","command":"c"})"),
      same<Command>("arguments of every kind", R"({"title":"t","command":"c","arguments":[1,"s",null,{}]})"),
      same<Command>("no arguments", R"({"title":"t","command":"c","arguments":[]})"),
      fails<Command>("arguments an object", R"({"title":"t","command":"c","arguments":{}})",
                     error::not_array),
      same<ShowDocumentParams>("focus false", R"({"uri":"file:///a","takeFocus":false})"),
      fails<ShowDocumentParams>("focus a number", R"({"uri":"file:///a","takeFocus":0})", error::not_bool),
      written<ShowDocumentParams>("external null", R"({"uri":"file:///a","external":null})",
                                  R"({"uri":"file:///a"})"),
      written<ShowMessageRequestParams>("a type from a double", R"({"type":3.0,"message":"m"})",
                                        R"({"type":3,"message":"m"})"),
      same<ShowMessageRequestParams>("an undefined type", R"({"type":9,"message":"m","actions":[]})"),
      fails<ShowMessageRequestParams>("a string type", R"({"type":"3","message":"m"})", error::not_number),
      fails<ShowMessageRequestParams>("a fractional type", R"({"type":3.5,"message":"m"})", error::not_exact),
      written<ShowMessageRequestParams>("null actions", R"({"type":1,"message":"m","actions":null})",
                                        R"({"type":1,"message":"m"})"),
      same<WorkspaceSymbolRegistrationOptions>("empty", "{}"),
      fails<ExecuteCommandRegistrationOptions>("empty: the base needs commands", "{}", invalid_argument),
      same<ExecuteCommandRegistrationOptions>("commands", R"({"commands":["a"]})"),
  });
}

}  // namespace
}  // namespace norvex::protocol::lsp
