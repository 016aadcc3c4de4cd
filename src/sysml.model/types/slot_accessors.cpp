#include "sysml.model/types/slot_accessors.hpp"

#include "sysml.model/generated/all_elements.hpp"

namespace norvex::sysml {

#define NORVEX_DEFINE_SLOT_ACCESSOR(name, Owner, Accessor, slot)                \
  Accessor<true> name(Owner& owner) noexcept { return {&owner, owner.slot()}; } \
  Accessor<false> name(const Owner& owner) noexcept { return {&owner, owner.slot()}; }
NORVEX_SLOT_ACCESSORS(NORVEX_DEFINE_SLOT_ACCESSOR)
#undef NORVEX_DEFINE_SLOT_ACCESSOR

}  // namespace norvex::sysml
