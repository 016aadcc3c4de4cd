#pragma once
// What the compiler, the machine and semantic analysis share of classification and indexing: the
// operand and type argument of a classification expression, the four classification kernels over
// values, the items of a sequence by position, the row-major position of an array index, and the
// metadata of an element as filter expressions see it.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "sysml.interpreter/error.hpp"
#include "sysml.interpreter/value.hpp"

namespace norvex::sysml {
class Element;
class Expression;
class Feature;
class Type;
}  // namespace norvex::sysml

namespace norvex::sysml::vm {

// The value expression of a feature: the expression owned through its FeatureValue, or null.
const Expression* value_expression(const Feature& feature) noexcept;

// The operand of a classification expression (absent for a test of `self`) and its type argument
// (absent when unresolved or missing).
struct ClassificationArguments {
  const Expression* operand = nullptr;
  const Type* type = nullptr;
  friend bool operator==(const ClassificationArguments&, const ClassificationArguments&) = default;
};
ClassificationArguments classification_arguments(const Expression& expression);

// `istype` and `hastype`: every item passes (an empty array passes, null does not).
bool is_type_all(const Value& value, const Type& type, const stdlib::Cached& library);
bool has_type_all(const Value& value, const Type& type, const stdlib::Cached& library);
// `@` and `@@`: some item passes.
bool type_test_any(const Value& value, const Type& type, const stdlib::Cached& library);
// `as`: the items that pass, in order, in the canonical shape. Cast to a metaclass, an element also
// passes by its own metaclass.
Value type_cast(const Value& value, const Type& type, const stdlib::Cached& library);
// `meta`: the same over metadata values, which pass by their types only.
Value meta_cast(const Value& value, const Type& type, const stdlib::Cached& library);

// Item `index` (from 0) of the sequence that the value stands for; nothing outside it. An unbounded
// range has every item from its lower bound up to the largest integer.
std::optional<Value> sequence_item(const Value& value, std::int64_t index);

// The row-major position (from 1) of the index tuple within the dimensions; the errors carry the
// kinds "value", "type" and "index".
std::expected<std::int64_t, Error> flat_array_index(const Value& dimensions, const Value& indices);

// Appends the metadata of `target`: every metadata feature or usage that it owns or that annotates it
// through one of its annotations, then its bound metaclass when the library knows its metaclass.
void collect_metadata_to(std::vector<Value>& out, const Element& target, const stdlib::Cached& library);

}  // namespace norvex::sysml::vm
