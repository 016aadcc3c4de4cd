#include "sysml.stdlib/cached.hpp"

#include <utility>

#include "basic_parser/document.hpp"
#include "basic_parser/static_index.hpp"
#include "core/contract.hpp"
#include "core/string_id.hpp"
#include "sysml.model/generated/class/membership.hpp"
#include "sysml.model/generated/class/namespace.hpp"
#include "sysml.stdlib/detail/tables.hpp"

namespace norvex::sysml::stdlib {

using std::to_underlying;

static_assert(detail::named_entry_count + metaclass_count + implicit_supertype_count +
                      detail::operator_function_count + detail::enumeration_literal_count ==
                  detail::slot_count,
              "the slot groups make up the cache's block");

namespace {

// The member element of the namespace's membership named `name`, or null.
Element* named_member(const Element& element, std::string_view name) {
  const auto* ns = element.try_cast<Namespace>();
  if (ns == nullptr || ns->member_names() == nullptr) return nullptr;
  auto* membership = ::norvex::detail::find_by_name(*ns->member_names(), StringID(name));
  if (membership == nullptr) return nullptr;
  return membership->cast<Membership>().member_element();
}

void release_document(const Element* element) noexcept {
  if (element != nullptr) Ref<BasicDocument> release{adopt_ref, element->document()};
}

}  // namespace

OptionalNodeRef<Element> follow_qualified_name(Element& first_segment_node, NameSegments name,
                                               AcceptedKinds accepted) {
  NORVEX_PRECONDITION(!name.empty());
  Element* current = first_segment_node.cast<Membership>().member_element();
  for (auto segment : name.subspan(1)) {
    if (current == nullptr) return {};
    current = named_member(*current, segment);
  }
  if (current == nullptr || !accepted.admits(current->type_id())) return {};
  return current;
}

OptionalNodeRef<Element> index_lookup(const StaticIndex& index, NameSegments name, AcceptedKinds accepted) {
  NORVEX_PRECONDITION(!name.empty());
  std::optional<FoundSymbol> found = index.lookup(StringID(name.front()));
  if (!found) return {};
  NORVEX_PRECONDITION(found->document->model_type() == typeid(SysMLTraits),
                      "The static index names a node of another model type");
  return follow_qualified_name(static_cast<Element&>(*found->symbol.node), name, accepted);
}

Cached::Cached(const StaticIndex& index) { update(index); }

bool Cached::update(const StaticIndex& index) {
  return resolve(
      [&index](NameSegments name, AcceptedKinds accepted) { return index_lookup(index, name, accepted); });
}

Cached::~Cached() {
  for (auto slot : named_) release_document(slot.get());
  for (auto slot : metaclasses_) release_document(slot.get());
  for (auto slot : implicit_supertypes_) release_document(slot.get());
  for (auto slot : operator_functions_) release_document(slot.get());
  for (auto slot : enumeration_literals_) release_document(slot.get());
}

bool Cached::forget(const BasicDocument& document) noexcept {
  bool forgotten = false;
  const auto forget_in = [&](auto& slots) {
    for (auto& slot : slots) {
      if (!slot || slot->document() != &document) continue;
      release_document(slot.get());
      slot = nullptr;
      forgotten = true;
    }
  };
  forget_in(named_);
  forget_in(metaclasses_);
  forget_in(implicit_supertypes_);
  forget_in(operator_functions_);
  forget_in(enumeration_literals_);
  if (forgotten) complete_.store(false, std::memory_order_release);
  return forgotten;
}

template <class T>
void Cached::fill(OptionalNodeRef<T>& slot, Element& element) {
  slot = &element.cast<T>();
  element.document()->inc_ref();
}

template <class T>
bool Cached::resolve_slot(OptionalNodeRef<T>& slot, ElementLookup lookup, NameSegments name,
                          AcceptedKinds accepted) {
  if (slot) return true;
  auto found = lookup(name, accepted);
  if (!found) return false;
  fill(slot, *found);
  return true;
}

bool Cached::resolve(ElementLookup lookup) {
  if (complete_.load(std::memory_order_acquire)) return true;
  bool complete = true;
  for (std::size_t i = 0; i < named_.size(); ++i)
    complete &= resolve_slot(named_[i], lookup, detail::named_entry_names[i], detail::named_entry_accepts[i]);
  for (std::size_t i = 0; i < metaclasses_.size(); ++i)
    complete &= resolve_slot(metaclasses_[i], lookup, detail::metaclass_paths[i], detail::metaclass_accepts);
  for (std::size_t i = 0; i < implicit_supertypes_.size(); ++i)
    complete &= resolve_slot(implicit_supertypes_[i], lookup, detail::implicit_supertype_names[i],
                             detail::implicit_supertype_accepts);
  for (std::size_t i = 0; i < operator_functions_.size(); ++i)
    complete &= resolve_slot(operator_functions_[i], lookup, detail::operator_function_names[i],
                             detail::operator_function_accepts);
  complete_.store(complete, std::memory_order_release);
  resolve_enumeration_literals(lookup);
  return complete_.load(std::memory_order_acquire);
}

// A literal that the library does not declare stays empty without making the cache incomplete; a
// missing enumeration type or a literal of the wrong metaclass does.
void Cached::resolve_enumeration_literals(ElementLookup lookup) {
  for (const auto& enumeration : detail::enumerations) {
    auto literals =
        std::span{enumeration_literals_}.subspan(enumeration.first_literal, enumeration.literal_count);
    bool any_empty = false;
    for (auto literal : literals) any_empty |= !literal;
    if (!any_empty) continue;
    auto type = lookup(enumeration.name, detail::implicit_supertype_accepts);
    if (!type) {
      complete_.store(false, std::memory_order_release);
      continue;
    }
    for (std::size_t i = 0; i < literals.size(); ++i) {
      if (literals[i]) continue;
      const auto* ns = type->try_cast<Namespace>();
      if (ns == nullptr || ns->member_names() == nullptr) break;
      auto name = detail::enumeration_literal_names[enumeration.first_literal + i];
      auto* membership = ::norvex::detail::find_by_name(*ns->member_names(), StringID(name));
      if (membership == nullptr) continue;
      Element* element = membership->cast<Membership>().member_element();
      if (element != nullptr && enumeration.literal_accepts.admits(element->type_id())) {
        fill(literals[i], *element);
      } else {
        complete_.store(false, std::memory_order_release);
      }
    }
  }
}

OptionalNodeRef<Type> Cached::metaclass(Types type) const {
  NORVEX_PRECONDITION(to_underlying(type) < metaclasses_.size());
  return metaclasses_[to_underlying(type)];
}

std::span<const NameSegments> Cached::metaclass_paths() noexcept { return detail::metaclass_paths; }

std::span<const NameSegments> Cached::operator_function_qualified_names() noexcept {
  return detail::operator_function_names;
}

std::span<const std::string_view> Cached::enumeration_literal_names() noexcept {
  return detail::enumeration_literal_names;
}

OptionalNodeRef<Type> Cached::implicit_supertype_for(Types type, ImplicitSpecializationKind kind) const {
  auto supertype = stdlib::implicit_supertype_for(type, kind);
  if (!supertype) return {};
  return implicit_supertypes_[to_underlying(*supertype)];
}

OptionalNodeRef<Function> Cached::operator_function_for(Operator op) const {
  NORVEX_PRECONDITION(to_underlying(op) < operator_functions_.size());
  return operator_functions_[to_underlying(op)];
}

NameSegments Cached::named_entry_qualified_name(std::size_t index) noexcept {
  return detail::named_entry_names[index];
}

NameSegments Cached::enumeration_qualified_name(std::size_t index) noexcept {
  return detail::enumerations[index].name;
}

}  // namespace norvex::sysml::stdlib
