#include "sysml.model/types/specialization.hpp"

#include "sysml.model/generated/class/classifier.hpp"
#include "sysml.model/generated/class/feature.hpp"
#include "sysml.model/types/flag_layout.hpp"

namespace norvex::sysml {

namespace {

bool of_kind(const Element* element, Types kind) noexcept { return element != nullptr && element->is(kind); }

}  // namespace

Type* Specialization::source_or_owner(Types kind) const noexcept {
  if (Type* source = source_end().node) return source->is(kind) ? source : nullptr;
  return owner_if(kind);
}

Type* Specialization::owner_if(Types kind) const noexcept {
  if (!source_end().empty()) return nullptr;
  Element* owner = parent_element();
  return of_kind(owner, Types::Type) && owner->is(kind) ? static_cast<Type*>(owner) : nullptr;
}

Type* Specialization::target_if(Types kind) const noexcept {
  Type* target = target_end().node;
  return of_kind(target, kind) ? target : nullptr;
}

bool Specialization::is_ignored() const noexcept { return flag(flags::ignored); }

void Specialization::set_is_ignored(bool value) noexcept { set_flag(flags::ignored, value); }

Classifier* Subclassification::superclassifier() const noexcept {
  return static_cast<Classifier*>(target_if(Types::Classifier));
}

Classifier* Subclassification::subclassifier() const noexcept {
  return static_cast<Classifier*>(source_or_owner(Types::Classifier));
}

Classifier* Subclassification::owning_classifier() const noexcept {
  return static_cast<Classifier*>(owner_if(Types::Classifier));
}

Feature* Subsetting::subsetted_feature() const noexcept {
  return static_cast<Feature*>(target_if(Types::Feature));
}

Feature* Subsetting::subsetting_feature() const noexcept {
  return static_cast<Feature*>(source_or_owner(Types::Feature));
}

Feature* Subsetting::owning_feature() const noexcept {
  return static_cast<Feature*>(owner_if(Types::Feature));
}

}  // namespace norvex::sysml
