// Fuzz target: any bytes read as a JSON element array into a fresh document, with the key map the reader
// guesses and with the other one. A read may fail or report, but never crashes, hangs or leaves the state
// naming released elements; a failed read leaves none of its elements alive in the document.
#include <boost/json/parse.hpp>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sysml.model/document.hpp"
#include "sysml.serde/json_reader.hpp"

namespace {

using namespace norvex::sysml;
using namespace norvex::sysml::serde;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

norvex::Ref<norvex::SysMLDocument> fresh_document() {
  norvex::DocumentOptions options;
  options.url = boost::urls::url("file:///fuzz/model.sysml");
  options.language = norvex::StringID("sysml");
  return norvex::make_document_st(options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  boost::system::error_code ec;
  auto value = boost::json::parse(std::string_view{reinterpret_cast<const char*>(data), size}, ec);
  if (ec || !value.is_array()) return 0;
  const auto& array = value.get_array();
  std::vector<WalkFrame> stack;
  JsonReader::Reader reader{stack, array};
  const AttributeMap* hint = reader.attribute_hint();
  for (const AttributeMap* map : {&standard_attribute_map(), &internal_attribute_map()}) {
    auto document = fresh_document();
    Deserializer deserializer{document};
    std::size_t messages = 0;
    auto sink = [&](const DeserializationMessageContext& context, fmt::string_view format,
                    fmt::format_args args) {
      // Rendering reads every argument and context the message names.
      messages += format_deserialization_message(context, format, args).size() > 0 ? 1 : 0;
    };
    auto model = deserializer.accept(reader, hint != nullptr && map != hint ? *hint : *map, {}, sink);
    const auto& accepter = deserializer.accepter();
    check(accepter.depth() == 0);
    check(stack.empty());
    if (model) {
      check(model->root != nullptr && model->root->is_alive());
      check(accepter.element_count() == array.size());
      for (Element* e : accepter.elements()) check(e->is_alive());
    } else {
      check(accepter.element_count() == 0);
    }
  }
  return 0;
}
