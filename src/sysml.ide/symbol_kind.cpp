#include "sysml.ide/symbol_kind.hpp"

#include "core/contract.hpp"
#include "sysml.ide/generated/symbol_kinds.hpp"
#include "sysml.model/types/element.hpp"
#include "sysml.model/types/feature.hpp"
#include "sysml.model/types/usage_accessors.hpp"

namespace norvex::sysml::ide {
namespace {

using ::norvex::ide::SymbolKind;

SymbolKind feature_kind(const Element* element) {
  if (element == nullptr || !element->is(Types::Feature)) return SymbolKind::Variable;
  const auto& feature = static_cast<const Feature&>(*element);
  const Element* relationship = feature.parent_element();
  if (relationship != nullptr && relationship->type_id() == Types::VariantMembership)
    return SymbolKind::EnumMember;
  if (feature.is_constant()) return SymbolKind::Constant;
  if (feature.owning_type() == nullptr) return SymbolKind::Variable;
  return feature.direction() ? SymbolKind::Variable : SymbolKind::Property;
}

SymbolKind callable_kind(const Element* element) {
  NORVEX_POSTCONDITION(element != nullptr);
  const Element* owner = element->scoped_owner();
  return owner != nullptr && owner->is(Types::Type) ? SymbolKind::Method : SymbolKind::Function;
}

}  // namespace

SymbolKind symbol_kind_of(Types id, const Element* element) {
  if (element != nullptr && is_variation(*element)) return SymbolKind::Enum;
  const detail::SymbolKindEntry& entry = detail::symbol_kind_entries[static_cast<std::size_t>(id)];
  switch (entry.rule) {
    case detail::SymbolKindRule::Fixed:
      return entry.kind;
    case detail::SymbolKindRule::Feature:
      return feature_kind(element);
    case detail::SymbolKindRule::Callable:
      return callable_kind(element);
  }
  return entry.kind;
}

}  // namespace norvex::sysml::ide
