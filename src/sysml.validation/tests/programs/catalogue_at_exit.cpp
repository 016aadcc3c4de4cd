// Builds every rule description and both kinds of registry, keeps them in statics that die at exit, and
// exits normally: the interned codes, the shared source word and the rules must all be released before the
// intern table goes. Each static is made by interning, so it is destroyed before the table; a static that
// held interned strings but was made before the first one was interned would outlive the table.

#include <cstdio>
#include <memory>
#include <vector>

#include "sysml.validation/generated/rules.hpp"
#include "sysml.validation/registries.hpp"

int main() {
  static const std::vector<norvex::ValidationRuleInfo> infos = [] {
    std::vector<norvex::ValidationRuleInfo> all;
    for (const auto& entry : norvex::sysml::rule_catalogue()) all.push_back(entry.info());
    return all;
  }();
  static const auto registry = norvex::sysml::make_sysml_validation_registry(nullptr);
  static const auto kerml = norvex::sysml::make_kerml_validation_registry_unlocked(nullptr);
  std::printf("%zu %zu\n", infos.size(),
              registry->unsafe_get().rule_count() + kerml->unsafe_get().rule_count());
  return 0;
}
