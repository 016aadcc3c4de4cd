// The cost of running one rule over a document, check excluded: the static walk of a rule bound to
// `Element` (every concrete pool) and of one bound to `Feature`, with the stop request polled every few
// elements, against the walk by node mask that tests all 175 identifiers.

#include <benchmark/benchmark.h>

#include <memory_resource>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.validation/adapters.hpp"
#include "sysml.validation/generated/node_walks.hpp"

namespace norvex::sysml {
namespace {

template <class Node>
struct Count {
  using node_type = Node;
  using excluded_types = void;
  void operator()(Node element, ValidationContext<SysMLTraits>) const {
    benchmark::DoNotOptimize(element.get());
    ++*seen;
  }
  std::size_t* seen;
};

Ref<SysMLDocument> document_with(std::size_t count) {
  DocumentOptions options;
  options.url = boost::urls::url("memory://bench.sysml");
  options.language = StringID("sysml");
  auto doc = make_document_st(std::move(options));
  for (std::size_t i = 0; i < count; ++i) {
    doc->create<Feature>();
    doc->create<Package>();
    doc->create<PartUsage>();
    doc->create<Comment>();
  }
  return doc;
}

void run_rule(benchmark::State& state, const ValidationRule& rule, SysMLDocument& doc,
              const std::size_t& seen) {
  static const ValidationData data;
  BasicValidationContext context(Ref<BasicDocument>(doc), ValidationTiming::OnType, {}, {},
                                 ValidationDataRef(data), std::pmr::get_default_resource());
  context.set_rule(rule);
  for (auto _ : state) rule.validate(context);
  state.SetItemsProcessed(static_cast<std::int64_t>(seen));
}

ValidationRuleInfo bench_info() {
  return ValidationRuleInfo{StringID("bench"),
                            std::nullopt,
                            DiagnosticSeverity::error,
                            ValidationTiming::OnType,
                            std::nullopt,
                            {},
                            {}};
}

template <class Node>
void BM_StaticWalk(benchmark::State& state) {
  auto doc = document_with(static_cast<std::size_t>(state.range(0)));
  std::size_t seen = 0;
  StaticModelValidationRuleFn<Node, void, Count<Node>> rule(bench_info(), nullptr, &seen);
  run_rule(state, rule, *doc, seen);
}
BENCHMARK(BM_StaticWalk<NodeRef<const Element>>)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StaticWalk<NodeRef<const Feature>>)->Arg(1000)->Arg(100000);

void BM_MaskWalk(benchmark::State& state) {
  using Node = NodeRef<const Feature>;
  auto doc = document_with(static_cast<std::size_t>(state.range(0)));
  std::size_t seen = 0;
  ModelValidationRuleFn<Node, Count<Node>> rule(bench_info(), NodeWalk<Node, void>::mask, nullptr, &seen);
  run_rule(state, rule, *doc, seen);
}
BENCHMARK(BM_MaskWalk)->Arg(1000)->Arg(100000);

}  // namespace
}  // namespace norvex::sysml
