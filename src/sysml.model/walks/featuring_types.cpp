#include "sysml.model/walks/featuring_types.hpp"

#include <algorithm>

#include "sysml.model/types/feature.hpp"
#include "sysml.model/types/relationship.hpp"

namespace norvex::sysml {

void FeaturingTypesStreamImpl::start(const Feature& feature, FeaturingTypesOptions walk_options) {
  reset_for_reuse();
  current = &feature;
  options = walk_options;
}

void FeaturingTypesStreamImpl::reset_for_reuse() noexcept {
  current = nullptr;
  index = 0;
  queue.clear();
  reported.clear();
}

bool FeaturingTypesStreamImpl::report(const Type& type) {
  if (std::find(reported.begin(), reported.end(), &type) != reported.end()) return false;
  reported.push_back(&type);
  if (options.transitive && type.is(Types::Feature)) queue.push_back(static_cast<const Feature*>(&type));
  return true;
}

std::optional<TypedRefOfType> FeaturingTypesStreamImpl::next() {
  while (true) {
    if (current == nullptr) {
      if (queue.empty()) return std::nullopt;
      current = queue.front();
      queue.pop_front();
      index = 0;
    }
    const auto& rows = current->type_relationships_container();
    const auto kinds = rows.relationship_types();
    while (index < kinds.size()) {
      const std::size_t i = index++;
      if (kinds[i] != Types::TypeFeaturing) continue;
      if (!options.include_implied && static_cast<const Relationship*>(rows.relationships()[i])->is_implied())
        continue;
      Element* featuring = rows.related_elements()[i];
      if (featuring == nullptr || !featuring->is(Types::Type)) continue;
      if (report(static_cast<const Type&>(*featuring)))
        return TypedRefOfType{featuring->type_id(), static_cast<Type*>(featuring)};
    }
    const Feature* feature = current;
    current = nullptr;
    if (Feature* first = feature->first_chaining_feature()) queue.push_front(first);
    if (Type* owner = feature->owning_type(); owner != nullptr && report(*owner))
      return TypedRefOfType{owner->type_id(), owner};
  }
}

FeaturingTypesStream::FeaturingTypesStream(const Feature& feature, FeaturingTypesOptions options)
    : impl_(TLCache<FeaturingTypesStreamImpl>::borrow()) {
  impl_->start(feature, options);
}

}  // namespace norvex::sysml
