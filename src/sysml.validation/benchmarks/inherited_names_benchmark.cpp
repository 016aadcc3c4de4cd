// The inherited-name pass of `NamespaceDistinguishability` over a specialization chain: the rule's walk of
// one document whose part definitions each specialize the one before. Two shapes: every definition declares
// a name of its own (nothing is inherited, nothing reported) and every definition declares the same name
// (each shadows its general's, one warning per definition). A pass that is linear in the depth grows by about
// 2 per doubling of the chain.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory_resource>
#include <string>
#include <vector>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/implied_relationships.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.validation/adapters.hpp"
#include "sysml.validation/generated/node_walks.hpp"
#include "sysml.validation/generated/rules.hpp"
#include "sysml.validation/validation_data.hpp"

namespace norvex::sysml {
namespace {

Ref<SysMLDocument> chain_document(std::size_t depth, bool same_name) {
  DocumentOptions options;
  options.url = boost::urls::url("memory://chain.sysml");
  options.language = StringID("sysml");
  auto doc = make_document_st(std::move(options));
  Namespace& root = *doc->root();
  RelatedElementsAdapter<Namespace::ChildrenContainer> top{root, root.children()};
  const StringID shared("value");
  PartDefinition* previous = nullptr;
  for (std::size_t i = 0; i < depth; ++i) {
    auto& definition = doc->create<PartDefinition>();
    definition.set_declared_name(StringID("P" + std::to_string(i)));
    top.push_back(definition, Types::OwningMembership);
    auto& attribute = doc->create<AttributeUsage>();
    attribute.set_declared_name(same_name ? shared : StringID("a" + std::to_string(i)));
    RelatedElementsAdapter<Namespace::ChildrenContainer> members{definition, definition.children()};
    members.push_back(attribute, Types::FeatureMembership);
    if (previous != nullptr) append_heritage(definition, *previous, Types::Subclassification);
    previous = &definition;
  }
  return doc;
}

// CPU time of the calling thread: on a shared machine the wall clock also counts the time that other
// processes hold the core.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void count_report(void* reports, Ref<BasicDocument>, DiagnosticArgs&, fmt::string_view, fmt::format_args) {
  ++*static_cast<std::size_t*>(reports);
}

// The rule's walk at depths 2,500 to 20,000; each depth keeps its fastest run, the one least disturbed by
// other work on the machine. `growth_per_doubling` is the mean over the three doublings,
// `largest_doubling_growth` the largest of them.
void InheritedNamesChain(benchmark::State& state, bool same_name) {
  constexpr std::size_t depths[] = {2'500, 5'000, 10'000, 20'000};
  std::vector<Ref<SysMLDocument>> documents;
  for (std::size_t depth : depths) documents.push_back(chain_document(depth, same_name));
  StaticModelValidationRuleFn<NamespaceDistinguishability::node_type,
                              NamespaceDistinguishability::excluded_types, NamespaceDistinguishability>
      rule(NamespaceDistinguishability::info(), nullptr);
  static const ValidationData data;
  std::vector<double> fastest(std::size(depths), std::numeric_limits<double>::infinity());
  std::size_t reports = 0;
  for (auto _ : state) {
    double total = 0;
    for (std::size_t i = 0; i < documents.size(); ++i) {
      BasicValidationContext context(Ref<BasicDocument>(*documents[i]), ValidationTiming::OnType,
                                     ValidationReporter{&reports, &count_report}, {}, ValidationDataRef(data),
                                     std::pmr::get_default_resource());
      context.set_rule(rule);
      const double start = thread_seconds();
      rule.validate(context);
      const double elapsed = thread_seconds() - start;
      fastest[i] = std::min(fastest[i], elapsed);
      total += elapsed;
    }
    state.SetIterationTime(total);
  }
  double largest = 0;
  for (std::size_t i = 0; i < fastest.size(); ++i) {
    state.counters["ms_" + std::to_string(depths[i])] = fastest[i] * 1e3;
    if (i > 0) largest = std::max(largest, fastest[i] / fastest[i - 1]);
  }
  state.counters["growth_per_doubling"] = std::cbrt(fastest.back() / fastest.front());
  state.counters["largest_doubling_growth"] = largest;
  state.counters["reports_per_run"] =
      static_cast<double>(reports) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}

BENCHMARK_CAPTURE(InheritedNamesChain, OwnNames, false)
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InheritedNamesChain, SameName, true)
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvex::sysml
