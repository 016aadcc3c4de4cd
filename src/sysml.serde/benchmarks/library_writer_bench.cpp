// Writing the analysed standard library as JSON text through the per-metaclass writers, under the default
// options (argument 0) and with every option set (argument 1; errors reported and ignored): bytes of JSON
// text and elements per second.
#include <benchmark/benchmark.h>

#include "sysml.sema/tests/analysed_library.hpp"
#include "sysml.serde/json_string_writer.hpp"
#include "sysml.serde/serializer.hpp"

namespace {

using namespace norvex;
using namespace norvex::sysml;
using namespace norvex::sysml::serde;

// Counts the elements a run begins.
class CountingWriter final : public Writer {
 public:
  std::size_t elements = 0;
  void begin_document(const BasicDocument*, VersionNumbers) override {}
  void end_document(const BasicDocument*) override {}
  void begin_element(std::string_view, const Element&, SerializerContext&) override { ++elements; }
  void end_element(std::string_view, const Element&) override {}
  void write_reference_list(std::string_view, std::span<const Element* const>, SerializerContext&) override {}
  void write_reference(std::string_view, const Element&, SerializerContext&) override {}
  void write_owned_list(std::string_view, std::span<const Element* const>, SerializerContext&) override {}
  void write_owned_reference(std::string_view, const Element&, SerializerContext&) override {}
  void write_string_list(std::string_view, std::span<const std::pmr::string>) override {}
  void write_name_list(std::string_view, std::span<const StringID>) override {}
  void write_null(std::string_view) override {}
  void write_uuid(std::string_view, const UUID&) override {}
  void write_double(std::string_view, double) override {}
  void write_integer(std::string_view, std::uint64_t) override {}
  void write_string(std::string_view, std::string_view) override {}
  void write_bool(std::string_view, bool) override {}
};

void BM_WriteLibrary(benchmark::State& state) {
  const auto& documents = testing::analysed_library().documents;
  const SerializationOptions options =
      state.range(0) == 0 ? SerializationOptions{}
                          : SerializationOptions{true, true, true, true, true, true, FailAction::Ignore};
  Serializer serializer;
  CountingWriter counter;
  for (const auto& document : documents) (void)serializer.accept(*document->root(), counter, options);
  JsonStringWriter writer;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& document : documents) {
      // With every option the library's missing required values are reported; only the defaults must pass.
      if (!serializer.accept(*document->root(), writer, options) && state.range(0) == 0)
        state.SkipWithError("a run failed");
      bytes += writer.result().size();
      benchmark::DoNotOptimize(writer.result().data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * counter.elements));
  state.counters["elements"] = static_cast<double>(counter.elements);
}
BENCHMARK(BM_WriteLibrary)->Arg(0)->Arg(1)->ArgName("all_options")->Unit(benchmark::kMillisecond);

}  // namespace
