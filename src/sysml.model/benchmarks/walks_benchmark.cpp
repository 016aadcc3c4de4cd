// Heritage, import and member-range walks over a model with deep, diamond and cyclic specialization and
// with cyclic recursive imports. Walk states come from per-thread caches, so once warm a walk allocates
// nothing; the counters report the mallocs seen per walk inside the timed loop.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/member_range.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.model/walks/import_stream.hpp"

namespace {

std::atomic<std::size_t> mallocs{0};

}  // namespace

// Counts every allocation of the process, whichever allocation interface asked for it.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* malloc(std::size_t size) {
  mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

namespace norvex::sysml {
namespace {

struct Model {
  Ref<SysMLDocument> doc;
  std::vector<Type*> types;
  Package* importer = nullptr;
  Package* import_start = nullptr;

  Model() {
    DocumentOptions o;
    o.url = boost::urls::url("memory://walks.sysml");
    o.language = StringID("sysml");
    doc = make_document_st(std::move(o));
    // A chain of 64 types, each also specializing the one two below (diamonds), the last one closing
    // a cycle back to the first; every type owns four features.
    for (int i = 0; i < 64; ++i) {
      Type& t = doc->create<Type>();
      for (int f = 0; f < 4; ++f) {
        Feature& feature = doc->create<Feature>();
        RelatedElementsAdapter<Namespace::ChildrenContainer>{t, t.children()}.push_back(
            feature, Types::FeatureMembership);
      }
      types.push_back(&t);
    }
    for (std::size_t i = 0; i + 1 < types.size(); ++i) {
      specialize(*types[i], *types[i + 1]);
      if (i + 2 < types.size()) specialize(*types[i], *types[i + 2]);
    }
    specialize(*types.back(), *types.front());
    // Packages nested eight deep, each importing the outermost one recursively, which imports itself.
    importer = &doc->create<Package>();
    Package* at = importer;
    for (int depth = 0; depth < 8; ++depth) {
      Package& inner = doc->create<Package>();
      RelatedElementsAdapter<Namespace::ChildrenContainer>{*at, at->children()}.push_back(
          inner, Types::OwningMembership);
      import_recursively(inner, *importer);
      at = &inner;
    }
    import_recursively(*importer, *importer);
    import_start = &doc->create<Package>();
    import_recursively(*import_start, *importer);
  }

  void specialize(Type& specific, Type& general) {
    RelatedElementsAdapter<Type::HeritageContainer>{specific, specific.heritage_container()}.push_back(
        general, Types::Specialization);
  }
  void import_recursively(Package& from, Package& target) {
    auto* import = RelatedElementsAdapter<Namespace::ChildrenContainer>{from, from.children()}
                       .push_back(target, Types::NamespaceImport)
                       .relationship;
    import->set_flag(flags::import_recursive, true);
    import->set_flag(flags::import_all, true);
  }
};

Model& model() {
  static Model m;
  return m;
}

template <class Walk>
void run(benchmark::State& state, Walk walk) {
  // One allocation of our own shows that the count sees operator new.
  const std::size_t probe = mallocs.load();
  benchmark::DoNotOptimize(std::make_unique<int>(1));
  if (mallocs.load() == probe) state.SkipWithError("allocations are not counted");
  const std::size_t cold = mallocs.load();
  for (int i = 0; i < 8; ++i) walk();
  // What the warm-up allocated (the thread's walk caches filling up), for comparison.
  state.counters["warmup_mallocs"] = static_cast<double>(mallocs.load() - cold);
  const std::size_t before = mallocs.load();
  std::size_t walks = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(walk());
    ++walks;
  }
  state.counters["mallocs_per_walk"] =
      static_cast<double>(mallocs.load() - before) / static_cast<double>(walks == 0 ? 1 : walks);
}

void BM_HeritageWalk(benchmark::State& state) {
  const Type& start = *model().types.front();
  run(state, [&] {
    std::size_t count = 0;
    HeritageStream walk(start, HeritageOptions{});
    while (walk.pop()) ++count;
    return count;
  });
}
BENCHMARK(BM_HeritageWalk);

void BM_Conformance(benchmark::State& state) {
  const Type& start = *model().types.front();
  const Type& last = *model().types.back();
  run(state, [&] { return start.conforms(last); });
}
BENCHMARK(BM_Conformance);

void BM_ImportWalk(benchmark::State& state) {
  const Package& start = *model().import_start;
  run(state, [&] {
    std::size_t count = 0;
    ImportStream walk(start, false);
    while (walk.next().engaged) ++count;
    return count;
  });
}
BENCHMARK(BM_ImportWalk);

void BM_InheritedFeatures(benchmark::State& state) {
  const Type& start = *model().types.front();
  run(state, [&] {
    std::size_t count = 0;
    auto counter = [&](const RelatedElement<FeatureMembership, Feature>&) { ++count; };
    auto visitor = wrap_related_visitor<FeatureMembership, Feature>(counter);
    visit_member_range(start, member_selector(MemberGroup::owned_c, 1), true, visitor);
    return count;
  });
}
BENCHMARK(BM_InheritedFeatures);

}  // namespace
}  // namespace norvex::sysml
