// Fuzz target: any bytes as JSON model text, parsed with bounded depth and read into a fresh document with
// acceptance applied. A read may fail or report, but never crashes or hangs; a parse failure is one
// positioned message; the pending references of a read are linked against an empty resolver without harm.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sysml.model/document.hpp"
#include "sysml.serde/json_text_reader.hpp"

namespace {

using namespace norvex::sysml;
using namespace norvex::sysml::serde;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  norvex::DocumentOptions options;
  options.url = boost::urls::url("file:///fuzz/model.sysml");
  options.language = norvex::StringID("sysml");
  auto document = norvex::make_document_st(options);
  Deserializer deserializer{document};
  std::size_t messages = 0;
  auto sink = [&](const DeserializationMessageContext& context, fmt::string_view format,
                  fmt::format_args args) {
    messages += format_deserialization_message(context, format, args).empty() ? 0 : 1;
  };
  auto model = read_json_text(deserializer, {reinterpret_cast<const char*>(data), size}, sink);
  check(deserializer.accepter().depth() == 0);
  if (model) {
    check(model->root != nullptr && model->root->is_alive());
    const std::size_t before = model->pending.size();
    auto none = [](std::string_view, const norvex::UUID&) -> Element* { return nullptr; };
    check(model->link(none, sink) == (before == 0));
    check(model->pending.size() == before);
  }
  return 0;
}
