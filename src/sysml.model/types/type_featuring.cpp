#include "sysml.model/types/type_featuring.hpp"

#include "sysml.model/generated/class/feature.hpp"

namespace norvex::sysml {

Feature* TypeFeaturing::feature_of_type() const noexcept {
  if (Type* source = source_end().node) return source->try_cast<Feature>();
  return owning_feature_of_type();
}

Feature* TypeFeaturing::owning_feature_of_type() const noexcept {
  if (!source_end().empty()) return nullptr;
  Element* owner = parent_element();
  return owner != nullptr ? owner->try_cast<Feature>() : nullptr;
}

}  // namespace norvex::sysml
