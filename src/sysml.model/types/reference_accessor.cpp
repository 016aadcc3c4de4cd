#include "sysml.model/types/reference_accessor.hpp"

#include "sysml.model/generated/class/classifier.hpp"
#include "sysml.model/generated/class/feature.hpp"
#include "sysml.model/types/detail/type_relationship.hpp"

namespace norvex::sysml {

template <class T>
bool ReferenceAccessor<T>::is_source() const noexcept {
  return end_ == &relationship_->source_end();
}

template <class T>
OptionalNodeRef<T> ReferenceAccessor<T>::get() const noexcept {
  Type* element = end_->node;
  if (element == nullptr && is_source()) element = relationship_->owning_type();
  if (element == nullptr) return {};
  if constexpr (std::is_same_v<T, Type>) {
    return element;
  } else {
    return element->is(metaclass_v<T>) ? static_cast<T*>(element) : nullptr;
  }
}

template <class T>
bool ReferenceAccessor<T>::modifiable() const noexcept {
  return relationship_->modifiable();
}

template <class T>
OptionalNodeRef<T> ReferenceAccessor<T>::try_set(T& element, NameID name) const {
  if (!relationship_->try_set(*end_, element, name)) return {};
  return element;
}

template <class T>
OptionalNodeRef<T> ReferenceAccessor<T>::try_set_owned(T& element) const {
  if (!relationship_->set_owned(*end_, element)) return {};
  return element;
}

template <class T>
OptionalNodeRef<Feature> ChainedReferenceAccessor<T>::try_set_chain(std::span<Feature* const> chain) const {
  return this->relationship_->set_node_chain(*this->end_, chain);
}

template class ReferenceAccessor<Type>;
template class ReferenceAccessor<Feature>;
template class ReferenceAccessor<Classifier>;
template class ChainedReferenceAccessor<Type>;
template class ChainedReferenceAccessor<Feature>;

}  // namespace norvex::sysml
