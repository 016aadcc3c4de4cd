#pragma once
// The flag properties of metaclasses without a class of their own (library packages, associations and
// connectors, invariants and assert-constraint usages, occurrence usages, states), for any element
// that carries them. Each getter reads its named field of the flag bytes; each setter writes only it.

#include <cstdint>
#include <optional>

#include "sysml.model/types/element.hpp"

namespace norvex::sysml {

enum class PortionKind : std::uint8_t { timeslice = 0, snapshot = 1 };

// LibraryPackage::isStandard.
bool is_standard(const Element& library_package) noexcept;
void set_is_standard(Element& library_package, bool value) noexcept;
// isImplied of an association or connector, the same field as a relationship's.
bool is_implied_relationship(const Element& element) noexcept;
void set_is_implied_relationship(Element& element, bool value) noexcept;
// AssertConstraintUsage::isNegated.
bool is_negated(const Element& assert_constraint) noexcept;
void set_is_negated(Element& assert_constraint, bool value) noexcept;
// OccurrenceUsage::portionKind; empty while none was written.
std::optional<PortionKind> portion_kind(const Element& occurrence) noexcept;
void set_portion_kind(Element& occurrence, std::optional<PortionKind> kind) noexcept;
// StateDefinition and StateUsage isParallel.
bool is_parallel(const Element& state) noexcept;
void set_is_parallel(Element& state, bool value) noexcept;

}  // namespace norvex::sysml
