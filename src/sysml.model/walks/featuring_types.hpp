#pragma once
// The walk over the featuring types of a feature: its explicit type featurings in order, then its
// owning type, then the featuring types of its first chaining feature, each type once; with
// `transitive`, featuring types that are features have their own featuring types walked too.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "core/tl_cache.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {

struct FeaturingTypesOptions {
  bool transitive = false;
  bool include_implied = true;
};

class FeaturingTypesStreamImpl {
 public:
  void start(const Feature& feature, FeaturingTypesOptions options);
  std::optional<TypedRefOfType> next();
  void reset_for_reuse() noexcept;

  const Feature* current = nullptr;
  std::size_t index = 0;
  FeaturingTypesOptions options;
  std::deque<const Feature*> queue;
  std::vector<const Type*> reported;

 private:
  // Records a type unless reported before; queues it when transitive and a feature.
  bool report(const Type& type);
};

class FeaturingTypesStream {
 public:
  FeaturingTypesStream(const Feature& feature, FeaturingTypesOptions options);
  std::optional<TypedRefOfType> next() { return impl_->next(); }

 private:
  Borrowed<FeaturingTypesStreamImpl> impl_;
};

inline FeaturingTypesStream featuring_types_stream(const Feature& feature, FeaturingTypesOptions options) {
  return FeaturingTypesStream(feature, options);
}

}  // namespace norvex::sysml
