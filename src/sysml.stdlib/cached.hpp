#pragma once
// The standard-library cache: direct handles to the library elements that semantic analysis,
// validation and the interpreter need again and again, found once by qualified name and then read
// as array slots.
//
// Shape: 445 slots in five groups, then a completion flag: 29 named entries, the reflective metaclass
// of each of the 175 metaclasses, the 183 implicit supertypes, the 39 operator functions and the 19
// literals of seven library enumerations. The names and the accepted metaclasses of every slot are
// static tables generated from cached_entries.json, implicit_specializations.json and
// metaclasses.json; they are readable without a cache (the `*_qualified_name` functions).
//
// Filling: `resolve` looks every empty slot up through an `ElementLookup` and never replaces a filled
// slot; once every entry was found, the cache is complete and `resolve` does nothing more. Every
// filled slot holds one reference on its element's document until the cache goes, so cached library
// documents outlive every reader of the cache.
//
// Threads: no lock of its own. Reads may run on any number of threads while nothing fills the cache;
// a filling call must run alone.

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "basic_parser/node_ref.hpp"
#include "fs/function_ref.hpp"
#include "sysml.model/generated/class/feature.hpp"
#include "sysml.model/generated/class/function.hpp"
#include "sysml.model/generated/class/operator_expression.hpp"
#include "sysml.model/generated/class/type.hpp"
#include "sysml.stdlib/generated/cached_entries.hpp"
#include "sysml.stdlib/implicit_specializations.hpp"
#include "sysml.stdlib/name_segments.hpp"

namespace norvex {
class StaticIndex;
}  // namespace norvex

namespace norvex::sysml::stdlib {

// Finds the element that a qualified name names, when it belongs to the accepted metaclasses.
using ElementLookup = fs::FunctionRef<OptionalNodeRef<Element>(NameSegments name, AcceptedKinds accepted)>;

// The lookup over a static index: the first symbol listed under the first segment (a membership;
// anything else is a contract failure), then `follow_qualified_name`. The index's entry is locked only
// while its first symbol is read; the symbol's document is held until the walk is done.
OptionalNodeRef<Element> index_lookup(const StaticIndex& index, NameSegments name, AcceptedKinds accepted);

// The lookup behind the static index: from the node that the index holds for the first segment (a
// membership; anything else is a contract failure), each further segment is found among the current
// element's named members. Nothing when an element on the way is no namespace or has no member of
// that name, or when the element reached is not accepted.
OptionalNodeRef<Element> follow_qualified_name(Element& first_segment_node, NameSegments name,
                                               AcceptedKinds accepted);

class Cached {
 public:
  // An empty cache, filled later by `update` or `resolve`.
  Cached() noexcept = default;
  explicit Cached(ElementLookup lookup) { resolve(lookup); }
  // Resolves every entry through the index's top-level names.
  explicit Cached(const StaticIndex& index);
  Cached(const Cached&) = delete;
  Cached& operator=(const Cached&) = delete;
  ~Cached();

  // Looks every empty slot up; returns whether every entry has now been found. Does nothing and
  // returns true once the cache is complete.
  bool resolve(ElementLookup lookup);
  // `resolve` over the index's top-level names.
  bool update(const StaticIndex& index);
  bool all_complete() const noexcept { return complete_.load(std::memory_order_acquire); }
  // Empties every slot that holds an element of the document, whose model is about to be dropped, and
  // gives back the slot's count on the document; the next `resolve` looks those entries up again. Must
  // run while the elements are alive and no one reads the cache. True when a slot was emptied.
  bool forget(const BasicDocument& document) noexcept;

#define NORVEX_STDLIB_NAMED_ACCESSOR(index, accessor, Kind)                                           \
  OptionalNodeRef<Kind> accessor() const noexcept { return static_cast<Kind*>(named_[index].get()); } \
  static NameSegments accessor##_qualified_name() noexcept { return named_entry_qualified_name(index); }
  NORVEX_STDLIB_NAMED_ENTRIES(NORVEX_STDLIB_NAMED_ACCESSOR)
#undef NORVEX_STDLIB_NAMED_ACCESSOR

  std::span<const OptionalNodeRef<Type>> metaclasses() const noexcept { return metaclasses_; }
  // The library metaclass element of the metaclass; an id of 175 or more is a contract failure.
  OptionalNodeRef<Type> metaclass(Types type) const;
  // "KerML::Root::Element" and so on: package path and name of each metaclass's library element.
  static std::span<const NameSegments> metaclass_paths() noexcept;

  std::span<const OptionalNodeRef<Type>> implicit_supertypes() const noexcept { return implicit_supertypes_; }
  // The cached element of the supertype that the static table gives for the pair; the table's
  // contract applies to the arguments.
  OptionalNodeRef<Type> implicit_supertype_for(Types type, ImplicitSpecializationKind kind) const;

  std::span<const OptionalNodeRef<Function>> operator_functions() const noexcept {
    return operator_functions_;
  }
  // The library function of the operator; a value of 39 or more is a contract failure.
  OptionalNodeRef<Function> operator_function_for(Operator op) const;
  // The qualified name of each operator function slot, in operator order.
  static std::span<const NameSegments> operator_function_qualified_names() noexcept;
  // The names of all enumeration literal slots, enumeration after enumeration, in value order.
  static std::span<const std::string_view> enumeration_literal_names() noexcept;

  // Per library enumeration: its literal slots in value order, the slot of one model enumeration
  // value (none past the last literal), and the enumeration type's qualified name.
#define NORVEX_STDLIB_ENUMERATION_ACCESSORS(index, first, count, plural, singular, ModelEnum) \
  std::span<const OptionalNodeRef<Feature>> plural() const noexcept {                         \
    return std::span{enumeration_literals_}.subspan<first, count>();                          \
  }                                                                                           \
  OptionalNodeRef<Feature> singular(ModelEnum value) const noexcept {                         \
    auto i = static_cast<std::size_t>(value);                                                 \
    return i < (count) ? enumeration_literals_[(first) + i] : OptionalNodeRef<Feature>{};     \
  }                                                                                           \
  static NameSegments singular##_qualified_name() noexcept { return enumeration_qualified_name(index); }
  NORVEX_STDLIB_ENUMERATIONS(NORVEX_STDLIB_ENUMERATION_ACCESSORS)
#undef NORVEX_STDLIB_ENUMERATION_ACCESSORS

 private:
  static NameSegments named_entry_qualified_name(std::size_t index) noexcept;
  static NameSegments enumeration_qualified_name(std::size_t index) noexcept;
  // Stores a found element and takes a reference on its document.
  template <class T>
  static void fill(OptionalNodeRef<T>& slot, Element& element);
  template <class T>
  bool resolve_slot(OptionalNodeRef<T>& slot, ElementLookup lookup, NameSegments name,
                    AcceptedKinds accepted);
  void resolve_enumeration_literals(ElementLookup lookup);

  std::array<OptionalNodeRef<Element>, detail::named_entry_count> named_{};
  std::array<OptionalNodeRef<Type>, metaclass_count> metaclasses_{};
  std::array<OptionalNodeRef<Type>, implicit_supertype_count> implicit_supertypes_{};
  std::array<OptionalNodeRef<Function>, detail::operator_function_count> operator_functions_{};
  std::array<OptionalNodeRef<Feature>, detail::enumeration_literal_count> enumeration_literals_{};
  // Read by the pipeline's cache stage while another task may forget a document.
  std::atomic<bool> complete_ = false;
};

}  // namespace norvex::sysml::stdlib
