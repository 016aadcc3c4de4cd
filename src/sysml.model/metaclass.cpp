#include "sysml.model/metaclass.hpp"

#include <stdexcept>

#include "core/contract.hpp"

namespace norvex::sysml {

namespace detail {

void throw_invalid_subscript() { throw std::out_of_range("invalid array<T, N> subscript"); }

}  // namespace detail

std::string_view type_name(Types t) noexcept {
  return is_valid_type_id(t) ? detail::type_names[static_cast<std::size_t>(t)] : std::string_view{"unknown"};
}

const char* subtype_mask_of(Types t) { return detail::subtype_masks[detail::checked_index(t)]; }

bool is_subtype_of(Types kind, Types super) { return mask_admits(subtype_mask_of(super), kind); }

const char* metamodel_mask_of(Types t) { return detail::metamodel_subtype_masks[detail::checked_index(t)]; }

bool is_metamodel_subtype_of(Types kind, Types general) {
  return mask_admits(metamodel_mask_of(general), kind);
}

bool owns_related_element(Types relationship) noexcept {
  return mask_admits(detail::owning_relationship_mask, relationship);
}

std::span<const Types> valid_relationship_sources(Types relationship) {
  return detail::relationship_end_types[detail::checked_index(relationship)].sources;
}

std::span<const Types> valid_relationship_targets(Types relationship) {
  return detail::relationship_end_types[detail::checked_index(relationship)].targets;
}

const char* relationship_source_mask(Types relationship) {
  return detail::relationship_end_types[detail::checked_index(relationship)].source_mask;
}

const char* relationship_target_mask(Types relationship) {
  return detail::relationship_end_types[detail::checked_index(relationship)].target_mask;
}

bool is_valid_relationship_source(Types relationship, Types source) {
  return mask_admits(relationship_source_mask(relationship), source);
}

bool is_valid_relationship_target(Types relationship, Types target) {
  return mask_admits(relationship_target_mask(relationship), target);
}

bool is_chaining_allowed(Types relationship) {
  return detail::relationship_end_types[detail::checked_index(relationship)].chaining_allowed != 0;
}

void assert_relationship_source_type(Types relationship, Types source) {
  NORVEX_POSTCONDITION(is_valid_relationship_source(relationship, source),
                       "Invalid source type {} for relationship {}, expected one of {}.", source,
                       relationship, TypesList{valid_relationship_sources(relationship)});
}

void assert_relationship_target_type(Types relationship, Types target) {
  NORVEX_POSTCONDITION(is_valid_relationship_target(relationship, target),
                       "Invalid target type {} for relationship {}, expected one of {}.", target,
                       relationship, TypesList{valid_relationship_targets(relationship)});
}

const std::array<std::uint8_t, 7>& construction_flags_of(Types t) {
  return detail::construction_flags[detail::checked_index(t)];
}

std::uint8_t pool_index_of(Types t) noexcept {
  return is_valid_type_id(t) ? detail::metaclass_layouts[static_cast<std::size_t>(t)].pool_index
                             : detail::no_pool;
}

std::uint8_t items_per_block_of(Types t) noexcept {
  return is_valid_type_id(t) ? detail::metaclass_layouts[static_cast<std::size_t>(t)].items_per_block : 0;
}

}  // namespace norvex::sysml
