#pragma once
// Metaclass identifiers and the static tables built from them.
//
// Shape: `Types` (generated from metaclasses.json) names the 175 metaclasses. Sets of metaclasses are
// "kind masks": 175 characters '0'/'1' where the character at index 174 - k stands for identifier k.
// Every metaclass has a subtype mask (itself and all its descendants in the one-parent tree) and a
// metamodel mask (the same over all its metamodel generalizations); every relationship metaclass has
// the masks of its valid source and target metaclasses. Identifiers above 174 are members of no mask;
// used as a table index they raise std::out_of_range. Everything here is constant data, lock-free and
// allocation-free.

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "sysml.model/generated/types.hpp"

namespace norvex::sysml {

// Valid ends of one relationship metaclass, in the order in which messages print them.
struct RelationshipEndTypes {
  std::span<const Types> sources;
  std::span<const Types> targets;
  const char* source_mask;
  const char* target_mask;
  std::uint8_t chaining_allowed;
};

namespace detail {

inline constexpr std::uint8_t no_pool = 0xFF;

// Where a concrete metaclass keeps its elements; abstract ones carry their construction error instead.
struct MetaclassLayout {
  std::uint8_t pool_index;
  std::uint8_t items_per_block;
  std::string_view abstract_error;
};

extern const std::array<std::string_view, metaclass_count> type_names;
extern const char subtype_masks[metaclass_count][metaclass_count + 1];
extern const char metamodel_subtype_masks[metaclass_count][metaclass_count + 1];
// Relationship metaclasses that own their related element (OwningMembership and below, Annotation).
extern const char owning_relationship_mask[metaclass_count + 1];
extern const std::array<MetaclassLayout, metaclass_count> metaclass_layouts;
// The seven header flag bytes of a new element of each metaclass.
extern const std::array<std::array<std::uint8_t, 7>, metaclass_count> construction_flags;
extern const std::array<RelationshipEndTypes, metaclass_count> relationship_end_types;

[[noreturn]] void throw_invalid_subscript();

inline std::size_t checked_index(Types t) {
  auto index = static_cast<std::size_t>(t);
  if (index >= metaclass_count) throw_invalid_subscript();
  return index;
}

}  // namespace detail

// True when the mask admits the identifier; identifiers above 174 are admitted by no mask.
constexpr bool mask_admits(const char* mask, Types kind) noexcept {
  auto k = static_cast<std::size_t>(kind);
  return k < metaclass_count && mask[metaclass_count - 1 - k] == '1';
}

// The exposes: imports of a view, whose visibility and import-all flag are fixed.
constexpr bool is_expose_kind(Types t) noexcept {
  return t == Types::Expose || t == Types::MembershipExpose || t == Types::NamespaceExpose;
}

inline bool is_valid_type_id(Types t) noexcept { return static_cast<std::size_t>(t) < metaclass_count; }

// The metaclass name; "unknown" above 174.
std::string_view type_name(Types t) noexcept;

// The 175-character subtype mask of a metaclass (std::out_of_range above 174).
const char* subtype_mask_of(Types t);

bool is_subtype_of(Types kind, Types super);

// The metamodel mask of a metaclass: itself and every metaclass that specializes it through any of its
// generalizations (std::out_of_range above 174). Wider than the subtype mask where a metaclass has several
// generals: a FlowDefinition is an Interaction and a ConnectionDefinition an Association only here.
const char* metamodel_mask_of(Types t);

bool is_metamodel_subtype_of(Types kind, Types general);

// Whether relationships of this kind own their related element (automatic ownership).
bool owns_related_element(Types relationship) noexcept;

std::span<const Types> valid_relationship_sources(Types relationship);
std::span<const Types> valid_relationship_targets(Types relationship);
const char* relationship_source_mask(Types relationship);
const char* relationship_target_mask(Types relationship);
bool is_valid_relationship_source(Types relationship, Types source);
bool is_valid_relationship_target(Types relationship, Types target);
bool is_chaining_allowed(Types relationship);
// Contract checks: a relationship end of a kind outside the table is a fault of the caller.
void assert_relationship_source_type(Types relationship, Types source);
void assert_relationship_target_type(Types relationship, Types target);

// The flag bytes of a new element of the metaclass; a revived element gets them back too.
const std::array<std::uint8_t, 7>& construction_flags_of(Types t);

// Pool layout of a concrete metaclass: its rank among the concrete identifiers and its block size.
std::uint8_t pool_index_of(Types t) noexcept;  // detail::no_pool for abstract or invalid identifiers
std::uint8_t items_per_block_of(Types t) noexcept;

// A list of metaclasses formats as "[A, B]".
struct TypesList {
  std::span<const Types> types;
};

}  // namespace norvex::sysml

template <>
struct fmt::formatter<norvex::sysml::Types> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(norvex::sysml::Types t, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(norvex::sysml::type_name(t), ctx);
  }
};

template <>
struct fmt::formatter<norvex::sysml::TypesList> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  template <class Context>
  auto format(const norvex::sysml::TypesList& list, Context& ctx) const {
    auto out = ctx.out();
    *out++ = '[';
    bool first = true;
    for (auto t : list.types) {
      if (!first) out = fmt::format_to(out, ", ");
      first = false;
      out = fmt::format_to(out, "{}", norvex::sysml::type_name(t));
    }
    *out++ = ']';
    return out;
  }
};
