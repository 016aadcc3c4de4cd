// Fuzz target: any bytes as a SysML document, built, linked and analysed against the standard library
// (built once per process), then validated by every rule of the KerML and the SysML registries, as the
// pipeline's validation stage runs them. No check may crash, leak or hang on whatever shape the text
// gives the model, and every diagnostic a rule reports must lie inside the document's text.
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "basic_parser/static_index.hpp"
#include "basic_parser/validation/validation_context.hpp"
#include "basic_parser/validation/validation_rule.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.sema/tests/analysed_library.hpp"
#include "sysml.sema/worker.hpp"
#include "sysml.stdlib/cached.hpp"
#include "sysml.validation/registries.hpp"
#include "sysml.validation/validation_data.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Every rule of both registries, collected once.
const std::vector<std::shared_ptr<norvex::ValidationRule>>& all_rules();

class Collect final : public norvex::ValidationExecutor {
 public:
  Collect(std::vector<std::shared_ptr<norvex::ValidationRule>>& rules)
      : ValidationExecutor(norvex::ValidationTiming::Manual), rules_(rules) {}
  void visit(std::shared_ptr<norvex::ValidationRule> rule) override { rules_.push_back(std::move(rule)); }

 private:
  std::vector<std::shared_ptr<norvex::ValidationRule>>& rules_;
};

const std::vector<std::shared_ptr<norvex::ValidationRule>>& all_rules() {
  static const auto* rules = [] {
    auto* out = new std::vector<std::shared_ptr<norvex::ValidationRule>>();
    for (const auto& holder : {norvex::sysml::make_kerml_validation_registry_unlocked(nullptr),
                               norvex::sysml::make_sysml_validation_registry_unlocked(nullptr)}) {
      Collect collect(*out);
      holder->lock_shared()->visit(collect);
    }
    return out;
  }();
  return *rules;
}

struct Bounds {
  std::size_t lines = 0;
};

void record(void* context, norvex::Ref<norvex::BasicDocument>, norvex::DiagnosticArgs& args, fmt::string_view,
            fmt::format_args) {
  const auto& bounds = *static_cast<const Bounds*>(context);
  const norvex::DocumentSegment segment = norvex::resolve_segment(args.segment);
  check(segment.range.start.line <= bounds.lines && segment.range.end.line <= bounds.lines);
}

}  // namespace

// The library is analysed before the first input, so that its minutes under the sanitizers do not count
// against the time limit of one input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  norvex::sysml::testing::analysed_library();
  all_rules();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norvex;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto& lib = sysml::testing::analysed_library();
  auto result = sysml::testing::build_against_library(text);
  if (result.document->build_state() == BuildState::Built) {
    Bounds bounds{static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))};
    const sysml::ValidationData run_data{lib.cache.get(), lib.index.get()};
    for (const auto& rule : all_rules()) {
      BasicValidationContext context(Ref<BasicDocument>(result.document), ValidationTiming::Manual,
                                     ValidationReporter{&bounds, &record}, {}, ValidationDataRef(run_data),
                                     std::pmr::get_default_resource());
      context.set_rule(*rule);
      rule->validate(context);
    }
  }
  sysml::testing::untie({result.document}, lib.documents);
  return 0;
}
