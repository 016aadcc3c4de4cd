#include "sysml.model/types/detail/held_type.hpp"

#include "basic_parser/document.hpp"
#include "core/contract.hpp"
#include "sysml.model/generated/class/type.hpp"

namespace norvex::sysml::detail {

void HeldType::set(const Element& owner, Type* type, bool tag) noexcept {
  if (type != nullptr && type->document() != owner.document()) type->document()->inc_ref();
  Type* previous = get();
  word_ = reinterpret_cast<std::uintptr_t>(type) | (type != nullptr && tag ? 1 : 0);
  if (previous != nullptr && previous->document() != owner.document()) {
    NORVEX_PRECONDITION(previous->document() != nullptr, "A held type has no document");
    release_document_reference(previous->document());
  }
}

}  // namespace norvex::sysml::detail
