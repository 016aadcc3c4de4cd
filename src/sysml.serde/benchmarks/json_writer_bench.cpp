// The JSON text writer: escaping texts (plain ASCII, and mixed text with quotes, controls, non-ASCII and
// malformed bytes) and a synthetic stream of writer calls like a run's: per element a begin, a queue of
// head and scalar attributes with owned and cross references, an owned list and a reference list. Reports
// bytes of JSON text per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.serde/json_string_writer.hpp"
#include "sysml.serde/json_text.hpp"
#include "sysml.serde/serializer.hpp"

namespace {

using namespace norvex;
using namespace norvex::sysml;
using namespace norvex::sysml::serde;

std::string repeat_to(std::string_view unit, std::size_t size) {
  std::string text;
  while (text.size() < size) text.append(unit);
  return text;
}

void escape(benchmark::State& state, const std::string& text) {
  fmt::memory_buffer out;
  for (auto _ : state) {
    out.clear();
    write_json_string(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_EscapePlainAscii(benchmark::State& state) {
  escape(state,
         repeat_to("The quick brown fox jumps over the lazy dog; part def Vehicle :> Base. ", 64 * 1024));
}
BENCHMARK(BM_EscapePlainAscii);

void BM_EscapeMixedText(benchmark::State& state) {
  escape(state,
         repeat_to("Demo \"A\"\tok \xc3\xa9t\xc3\xa9 \xe4\xb8\x80\xe4\xba\x8c \xf0\x9f\x98\x80 \xc2\xa0 "
                   "back\\slash \x01 \xff line\n",
                   64 * 1024));
}
BENCHMARK(BM_EscapeMixedText);

Ref<SysMLDocument> document(std::string_view url) {
  DocumentOptions options;
  options.url = boost::urls::url(url);
  options.language = StringID("sysml");
  return make_document_st(std::move(options));
}

void BM_CallStream(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  Ref<SysMLDocument> main = document("file:///models/app/main.sysml");
  Ref<SysMLDocument> library = document("file:///models/lib/units.sysml");
  std::vector<const Element*> elements;
  for (std::size_t i = 0; i < count; ++i) {
    auto& part = main->create<PartDefinition>();
    part.set_declared_name(StringID(fmt::format("Part{}", i)));
    elements.push_back(&part);
  }
  const Element& unit = library->create<PartDefinition>();
  SerializerContext context;
  JsonStringWriter writer;
  const std::string_view name = "A \"quoted\" name";
  std::size_t bytes = 0;
  for (auto _ : state) {
    writer.begin_document(main.get(), {});
    for (std::size_t i = 0; i < count; ++i) {
      const Element& element = *elements[i];
      const Element& next = *elements[(i + 1) % count];
      writer.begin_element(i == 0 ? "" : "ownedElement", element, context);
      const QueuedAttribute queue[] = {{"elementId", context.element_id(element).id},
                                       {"declaredName", name},
                                       {"isImpliedIncluded", false},
                                       {"owningRelationship", CrossReference{&next}},
                                       {"isAbstract", true},
                                       {"lowerBound", std::uint64_t{4}},
                                       {"value", 2.5},
                                       {"type", CrossReference{&unit}},
                                       {"ownedMemberElement", OwnedReference{&next}}};
      writer.write_attributes(queue, context);
      const Element* owned[] = {&next, &element, &next};
      writer.write_owned_list("ownedRelationship", owned, context);
      const Element* referenced[] = {&unit, &next};
      writer.write_reference_list("feature", referenced, context);
      writer.end_element("ownedElement", element);
    }
    writer.end_document(main.get());
    bytes += writer.result().size();
    benchmark::DoNotOptimize(writer.result().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_CallStream)->Arg(1000);

}  // namespace
