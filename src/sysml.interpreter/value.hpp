#pragma once
// The one value type of the expression interpreter, its kinds and checked accessors, the canonical
// shapes of sequences, flattening and concatenation, the truth value, the per-value type tests and
// the text form.
//
// Shape: a tagged union of twelve alternatives, the eleven kinds of `ValueKind` with the element
// list held inline as two or three references (alternatives 10 and 11, both kind 10). Strings and
// arrays are owned and copied deeply; element references point into their document, which must
// outlive the value. No array grows past `max_array_items`, so that model text cannot make the
// interpreter exhaust memory.

#include <fmt/format.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "basic_parser/node_ref.hpp"
#include "core/string_id.hpp"
#include "sysml.model/multiplicity_bounds.hpp"

namespace norvex::sysml {
class Element;
class Type;
}  // namespace norvex::sysml

namespace norvex::sysml::stdlib {
class Cached;
}  // namespace norvex::sysml::stdlib

namespace norvex::sysml::vm {

enum class ValueKind : std::uint8_t {
  null = 0,
  integer = 1,
  rational = 2,
  boolean = 3,
  infinity = 4,
  string = 5,
  range = 6,
  array = 7,
  element = 8,
  metaclass = 9,
  element_list = 10,
};
inline constexpr std::size_t value_kind_count = 11;

// "null", "integer", "rational", "bool", ..., "[element]"; "unknown" above 10.
std::string_view value_kind_name(ValueKind kind) noexcept;

struct Infinity {
  bool positive = true;
  friend constexpr bool operator==(Infinity, Infinity) = default;
};

using ElementRef = NodeRef<const Element>;

// The metaclass of an element, standing in where metadata is expected.
struct BoundMetaclass {
  ElementRef element;
  NodeRef<const Type> metaclass;
};

// A checked accessor asked for `expected` from a value of kind `actual`.
struct CastError {
  ValueKind actual;
  ValueKind expected;
  friend constexpr bool operator==(CastError, CastError) = default;
};

// "Cannot cast {} to {}" with the two kind names.
std::string format_cast_error(CastError error);
void format_cast_error(fmt::memory_buffer& out, CastError error);

// The memory budget of one compilation, which also bounds every array that evaluation builds.
inline constexpr std::size_t compiler_memory_budget = 0x1000000;

template <class T>
using CastResult = std::expected<T, CastError>;
// Sequence operations fail with a static message.
using SequenceResult = std::expected<void, std::string_view>;

class Value {
 public:
  using Array = std::vector<Value>;
  using ElementPair = std::array<ElementRef, 2>;
  using ElementTriple = std::array<ElementRef, 3>;

  Value() noexcept = default;
  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>) Value(I value)
  noexcept : storage_(std::in_place_index<1>, static_cast<std::int64_t>(value)) {}
  Value(double value) noexcept : storage_(std::in_place_index<2>, value) {}
  Value(bool value) noexcept : storage_(std::in_place_index<3>, value) {}
  Value(Infinity value) noexcept : storage_(std::in_place_index<4>, value) {}
  explicit Value(std::string text) noexcept : storage_(std::in_place_index<5>, std::move(text)) {}
  // A NUL-terminated text.
  Value(const char* text) : storage_(std::in_place_index<5>, text) {}
  Value(MultiplicityBounds range) noexcept : storage_(std::in_place_index<6>, range) {}
  // The vector is taken as the array, unchanged (no shape rules).
  explicit Value(Array items) noexcept : storage_(std::in_place_index<7>, std::move(items)) {}
  Value(ElementRef element) noexcept : storage_(std::in_place_index<8>, element) {}
  Value(BoundMetaclass metaclass) noexcept : storage_(std::in_place_index<9>, metaclass) {}
  Value(ElementRef a, ElementRef b) noexcept : storage_(std::in_place_index<10>, ElementPair{a, b}) {}
  Value(ElementRef a, ElementRef b, ElementRef c) noexcept
      : storage_(std::in_place_index<11>, ElementTriple{a, b, c}) {}

  static Value from_string(const StringID& text) { return Value{std::string{text.view()}}; }
  // The integers from `lower` up to the exclusive `upper`; the integer itself when that is one.
  static Value from_range(std::int64_t lower, std::int64_t upper) noexcept;
  // Canonical shapes: nothing is null, one value is itself, two or three elements an inline list,
  // anything else an array of the values as they are (no flattening).
  static Value from_span(std::span<const Value> values);
  // The same, moving out of the values.
  static Value from_span(std::span<Value> values);
  static Value from_vector(Array&& values);
  // None is null, one an element, two or three an inline list, more an array of element values.
  static Value from_elements(std::span<const ElementRef> elements);

  // The alternative index clamped to 10, so both element lists are kind 10.
  ValueKind kind() const noexcept {
    auto index = storage_.index();
    return static_cast<ValueKind>(index < 10 ? index : 10);
  }
  bool is_null() const noexcept { return storage_.index() == 0; }
  bool is_integer() const noexcept { return storage_.index() == 1; }
  bool is_rational() const noexcept { return storage_.index() == 2; }
  bool is_bool() const noexcept { return storage_.index() == 3; }
  bool is_infinity() const noexcept { return storage_.index() == 4; }
  bool is_string() const noexcept { return storage_.index() == 5; }
  bool is_range() const noexcept { return storage_.index() == 6; }
  bool is_array() const noexcept { return storage_.index() == 7; }
  bool is_element() const noexcept { return storage_.index() == 8; }
  bool is_metaclass() const noexcept { return storage_.index() == 9; }
  bool is_element_list() const noexcept { return storage_.index() >= 10; }
  // An integer, a rational or an infinity.
  bool is_number() const noexcept { return is_integer() || is_rational() || is_infinity(); }

  // Unchecked: std::bad_variant_access on another kind.
  std::int64_t get_integer() const { return std::get<1>(storage_); }
  double get_rational() const { return std::get<2>(storage_); }
  bool get_bool() const { return std::get<3>(storage_); }
  Infinity get_infinity() const { return std::get<4>(storage_); }
  std::string_view get_string() const { return std::get<5>(storage_); }
  MultiplicityBounds get_range() const { return std::get<6>(storage_); }
  std::span<const Value> get_array() const { return std::get<7>(storage_); }
  ElementRef get_element() const { return std::get<8>(storage_); }
  BoundMetaclass get_metaclass() const { return std::get<9>(storage_); }

  // Checked: a CastError with this value's kind and the kind asked for; nothing converts.
  CastResult<std::monostate> as_null() const noexcept;
  CastResult<std::int64_t> as_integer() const noexcept;
  CastResult<double> as_rational() const noexcept;
  CastResult<bool> as_bool() const noexcept;
  CastResult<Infinity> as_infinity() const noexcept;
  CastResult<std::string_view> as_string() const noexcept;
  CastResult<MultiplicityBounds> as_range() const noexcept;
  CastResult<std::span<const Value>> as_array() const noexcept;
  CastResult<ElementRef> as_element() const noexcept;
  CastResult<BoundMetaclass> as_metaclass() const noexcept;
  // Null, an element or an element list as references; every other kind fails, arrays included.
  CastResult<std::span<const ElementRef>> elements() const noexcept;
  // An element or an element list as references; every other kind gives none.
  std::span<const ElementRef> elements_or_empty() const noexcept;

  // An integer to the nearest double, a rational itself, an infinity as +-inf; others fail.
  CastResult<double> coerce_real() const noexcept;
  // An integer itself, a rational truncated toward zero (NaN and values beyond the 64-bit range give
  // the smallest integer), an infinity as the largest or smallest integer; others fail.
  CastResult<std::int64_t> coerce_integer() const noexcept;

  // The number of items: null 0, an array its items, a bounded range its integers (saturated), an
  // unbounded range -1, an element list 2 or 3, every other value 1.
  std::int64_t size() const noexcept;
  bool to_bool() const noexcept;

  // When this is an array: its items replace `out`, this becomes null and the answer is true.
  bool take_array(Array& out) noexcept;
  Array take_array() noexcept;

  // Appends the items that the values stand for, in place; see the definitions for the rules.
  SequenceResult concat(std::span<const Value> values);
  SequenceResult concat_elements(std::span<const ElementRef> elements);

 private:
  using Storage =
      std::variant<std::monostate, std::int64_t, double, bool, Infinity, std::string, MultiplicityBounds,
                   Array, ElementRef, BoundMetaclass, ElementPair, ElementTriple>;
  template <class T>
  static Value from_sequence(std::span<T> values);
  // The array that this value becomes when sequences are appended to it, with room for `capacity`.
  SequenceResult become_array(std::size_t capacity);

  Storage storage_;
};

// At most this many items in one array: as many values as the compiler's memory budget holds.
inline constexpr std::size_t max_array_items = compiler_memory_budget / sizeof(Value);
// At most this many bytes in one string: the same budget, so that joining strings that each double
// the last cannot ask for gigabytes.
inline constexpr std::size_t max_string_bytes = compiler_memory_budget;

// Appends the items that `value` stands for: nothing for null, a bounded range's integers, an array's
// items as they are, an element list's references as element values, any other value itself. An
// unbounded range fails with "Trying to concat unbounded range", a result beyond `max_array_items`
// with "Not enough memory for the array - too large"; `out` is then unchanged.
SequenceResult append_flattened(Value::Array& out, const Value& value);
// The same, moving an array's items out and leaving the array null.
SequenceResult append_flattened(Value::Array& out, Value&& value);

// `value` is an instance of `type`: scalars through the library's scalar types (by qualified name
// when the cache lacks them), a feature through its types, a bound metaclass through its metaclass.
bool value_istype(const stdlib::Cached& library, const Value& value, const Type& type);
// The same with identity in place of specialization.
bool value_hastype(const stdlib::Cached& library, const Value& value, const Type& type);

void format_value(fmt::memory_buffer& out, const Value& value);
std::string format_value(const Value& value);

}  // namespace norvex::sysml::vm

template <>
struct fmt::formatter<norvex::sysml::vm::ValueKind> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(norvex::sysml::vm::ValueKind kind, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(norvex::sysml::vm::value_kind_name(kind), ctx);
  }
};

template <>
struct fmt::formatter<norvex::sysml::vm::Value> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  fmt::format_context::iterator format(const norvex::sysml::vm::Value& value, fmt::format_context& ctx) const;
};
