#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "sysml.validation/adapters.hpp"
#include "sysml.validation/generated/node_walks.hpp"
#include "sysml.validation/generated/rules.hpp"
#include "sysml.validation/tests/validation_fixture.hpp"

namespace norvex::sysml {
namespace {

constexpr int thread_count = 4;

TEST(ValidationThreads, InfosAreBuiltOnceWhateverThreadAsks) {
  std::vector<std::vector<const void*>> seen(thread_count);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      for (const RuleCatalogueEntry& entry : rule_catalogue()) {
        const ValidationRuleInfo info = entry.info();
        seen[t].push_back(info.code.entry());
        seen[t].push_back(info.source->entry());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 1; t < thread_count; ++t) EXPECT_EQ(seen[t], seen[0]);
}

// Counts the elements it checks; one adapter serves every thread.
struct Counting {
  using node_type = NodeRef<const Feature>;
  using excluded_types = void;
  void operator()(node_type, ValidationContext<SysMLTraits>) const { count->fetch_add(1); }
  std::atomic<int>* count;
};

class Collect final : public ValidationExecutor {
 public:
  using ValidationExecutor::ValidationExecutor;
  void visit(std::shared_ptr<ValidationRule> rule) override { rules.push_back(std::move(rule)); }
  std::vector<std::shared_ptr<ValidationRule>> rules;
};

TEST(ValidationThreads, OneRegistryValidatesManyDocumentsAtOnce) {
  std::atomic<int> checked{0};
  const auto holder = make_sysml_validation_registry(nullptr);
  holder->lock()->add_rule<Counting>(testing::test_info("counting"), &checked);
  constexpr int features = 50;
  std::vector<Ref<SysMLDocument>> documents;
  for (int t = 0; t < thread_count; ++t) {
    documents.push_back(testing::new_document("memory://thread" + std::to_string(t) + ".sysml"));
    for (int i = 0; i < features; ++i) documents.back()->create<Feature>();
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      const auto registry = holder->lock_shared();
      Collect walk(ValidationTiming::OnType);
      registry->visit(walk);
      for (const auto& rule : walk.rules) {
        // The catalogue's own checks want a run's library data; only the test rule runs here.
        if (rule->target(typeid(Counting)) == nullptr) continue;
        testing::ValidationCall call(*documents[t], *rule);
        rule->validate(call.context);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(checked.load(), thread_count * features);
}

}  // namespace
}  // namespace norvex::sysml
