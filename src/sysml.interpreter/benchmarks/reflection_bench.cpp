// Reflective property reads: the one-time build of the 175 property tables (measured once, as a
// process meets it), a table lookup by metaclass and interned name, and accessor calls of the main
// families on a model built from text and linked against the standard library, whose cache binds
// element results to their metaclasses.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "core/string_id.hpp"
#include "sysml.interpreter/property_tables.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.linker/tests/corpus.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.stdlib/cached.hpp"
#include "testing/build_paths.hpp"

namespace {

using namespace norvex;
using namespace norvex::sysml;
using namespace norvex::sysml::vm;

void BM_DirectoryFirstBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(property_tables().first);
}
BENCHMARK(BM_DirectoryFirstBuild)->Iterations(1);

void BM_TableLookup(benchmark::State& state) {
  const PropertyKey key{Types::Usage, StringID{std::string_view{"nestedPart"}}};
  for (auto _ : state) benchmark::DoNotOptimize(find_property_accessor(key));
}
BENCHMARK(BM_TableLookup);

// The library, linked once, and a model of a package with a typed part and a definition of ten parts.
struct Library {
  DiagnosticList syntax;
  std::vector<Ref<SysMLDocument>> documents;
  std::shared_ptr<StaticIndex> index = std::make_shared<StaticIndex>();
  std::shared_ptr<stdlib::Cached> cache;
  Ref<SysMLDocument> model;

  Library() {
    documents = sysml::testing::load_documents(std::filesystem::path(NORVEX_SHARED_DATA) / "sysml.library",
                                               DocumentTier::StandardLibrary, syntax);
    for (const auto& d : documents) index->insert(*d);
    cache = std::make_shared<stdlib::Cached>(*index);
    sysml::Linker linker(index, cache);
    for (const auto& d : documents) linker.link_references({}, *d, {});
    std::string text = "package M {\n  part def V {\n";
    for (int i = 0; i < 10; ++i) text += fmt::format("    part p{};\n", i);
    text += "  }\n  part v : V;\n}\n";
    model = sysml::testing::build_text_document(boost::urls::url("memory://bench.sysml"), text,
                                                DocumentTier::Project, ReferenceTracking::Records, syntax);
    linker.link_references({}, *model, {});
  }
  const Element& member(std::string_view name) const {
    auto& package = model->root()->children().related_elements()[0]->cast<Namespace>();
    for (const Element* m : package.children().related_elements())
      if (m != nullptr && m->name() && m->name()->view() == name) return *m;
    return package;
  }
};

Library& library() {
  static Library* instance = new Library();
  return *instance;
}

void call(benchmark::State& state, Types metaclass, std::string_view name, std::string_view element) {
  Library& lib = library();
  auto accessor = *find_property_accessor(PropertyKey{metaclass, StringID{name}});
  const stdlib::Cached* cache = lib.cache.get();
  ReflectionContext context{cache};
  const Element& target = lib.member(element);
  for (auto _ : state) benchmark::DoNotOptimize(accessor(ElementRef{target}, context));
}

void BM_AccessorName(benchmark::State& state) { call(state, Types::Element, "name", "v"); }
BENCHMARK(BM_AccessorName);

void BM_AccessorQualifiedName(benchmark::State& state) { call(state, Types::Element, "qualifiedName", "v"); }
BENCHMARK(BM_AccessorQualifiedName);

void BM_AccessorOwnedParts(benchmark::State& state) { call(state, Types::Definition, "ownedPart", "V"); }
BENCHMARK(BM_AccessorOwnedParts);

void BM_AccessorPartDefinition(benchmark::State& state) {
  call(state, Types::PartUsage, "partDefinition", "v");
}
BENCHMARK(BM_AccessorPartDefinition);

void BM_AccessorTypeError(benchmark::State& state) { call(state, Types::Feature, "isUnique", "V"); }
BENCHMARK(BM_AccessorTypeError);

}  // namespace
