// The JSON model reader on a large generated element array: a package of part definitions, each with
// an owned part usage typed by the previous definition, read from text with acceptance applied. Reports
// bytes of JSON text per second (parse, read and acceptance together).
#include <benchmark/benchmark.h>

#include <string>

#include "sysml.model/document.hpp"
#include "sysml.serde/json_text_reader.hpp"

namespace {

using namespace norvex;
using namespace norvex::sysml;
using namespace norvex::sysml::serde;

std::string id_text(std::size_t n) { return fmt::format("00000000-0000-0000-0000-{:012}", n); }

// A package holding `count` definitions; each owns a usage typed by the definition before it.
std::string generated_array(std::size_t count) {
  std::string out = "[";
  std::size_t next = 2;
  std::string members;
  std::string rest;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t membership = next++, definition = next++, feature_membership = next++, usage = next++,
                      typing = next++;
    const std::size_t typed = i == 0 ? definition : definition - 5;
    if (!members.empty()) members += ", ";
    members += fmt::format(R"({{"@id": "{}"}})", id_text(membership));
    rest += fmt::format(
        R"(, {{"@type": "OwningMembership", "@id": "{0}", "ownedRelatedElement": [{{"@id": "{1}"}}]}})"
        R"(, {{"@type": "PartDefinition", "@id": "{1}", "declaredName": "D{5}", "ownedRelationship": [{{"@id": "{2}"}}]}})"
        R"(, {{"@type": "FeatureMembership", "@id": "{2}", "ownedRelatedElement": [{{"@id": "{3}"}}]}})"
        R"(, {{"@type": "PartUsage", "@id": "{3}", "declaredName": "p", "ownedRelationship": [{{"@id": "{4}"}}]}})"
        R"(, {{"@type": "FeatureTyping", "@id": "{4}", "type": {{"@id": "{6}"}}, "typedFeature": {{"@id": "{3}"}}}})",
        id_text(membership), id_text(definition), id_text(feature_membership), id_text(usage),
        id_text(typing), i, id_text(typed));
  }
  out += fmt::format(R"({{"@type": "Package", "@id": "{}", "declaredName": "P", "ownedRelationship": [{}]}})",
                     id_text(1), members);
  out += rest;
  out += "]";
  return out;
}

void BM_ReadGeneratedArray(benchmark::State& state) {
  const std::string text = generated_array(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    DocumentOptions options;
    options.url = boost::urls::url("memory://bench.sysml");
    options.language = StringID("sysml");
    auto document = make_document_st(options);
    Deserializer deserializer{document};
    auto model = read_json_text(deserializer, text);
    if (!model) state.SkipWithError(model.error().c_str());
    benchmark::DoNotOptimize(model);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["elements"] = static_cast<double>(state.range(0) * 5 + 1);
}
BENCHMARK(BM_ReadGeneratedArray)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
