#include "sysml.interpreter/value.hpp"

#include <algorithm>
#include <bit>
#include <boost/container/static_vector.hpp>
#include <cmath>
#include <limits>
#include <utility>

#include "sysml.interpreter/detail/numbers.hpp"
#include "sysml.interpreter/messages.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/class/feature.hpp"
#include "sysml.model/generated/class/type.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::vm {

namespace {

// The references of an element list under construction.
using InlineElements = boost::container::static_vector<ElementRef, 3>;

constexpr std::array<std::string_view, value_kind_count> kind_names{
    "null",  "integer", "rational", "bool",      "infinity",  "string",
    "range", "array",   "element",  "metaclass", "[element]",
};

// The number of integers a bounded range holds, or none when unbounded.
std::optional<std::uint64_t> range_count(const MultiplicityBounds& range) noexcept {
  auto span = range.span();
  if (!span) return std::nullopt;
  return static_cast<std::uint64_t>(*span);
}

SequenceResult check_capacity(std::size_t have, std::uint64_t more) noexcept {
  if (more > max_array_items || have + more > max_array_items)
    return std::unexpected(messages::array_too_large);
  return {};
}

void append_range(Value::Array& out, const MultiplicityBounds& range) {
  auto count = *range_count(range);
  out.reserve(out.size() + count);
  std::int64_t v = range.lower();
  for (std::uint64_t i = 0; i < count; ++i, ++v) out.emplace_back(v);
}

void append_elements(Value::Array& out, std::span<const ElementRef> elements) {
  for (auto e : elements) out.emplace_back(e);
}

// The number of items appended by `append_flattened`, or the failure.
std::expected<std::uint64_t, std::string_view> flattened_count(const Value& value) noexcept {
  switch (value.kind()) {
    case ValueKind::null:
      return 0;
    case ValueKind::range: {
      auto count = range_count(value.get_range());
      if (!count) return std::unexpected(messages::concat_unbounded_range);
      return *count;
    }
    case ValueKind::array:
      return value.get_array().size();
    case ValueKind::element_list:
      return value.elements_or_empty().size();
    default:
      return 1;
  }
}

}  // namespace

std::string_view value_kind_name(ValueKind kind) noexcept {
  auto index = static_cast<std::size_t>(kind);
  return index < kind_names.size() ? kind_names[index] : std::string_view{"unknown"};
}

void format_cast_error(fmt::memory_buffer& out, CastError error) {
  fmt::format_to(std::back_inserter(out), messages::cast_error, error.actual, error.expected);
}

std::string format_cast_error(CastError error) {
  return fmt::format(messages::cast_error, error.actual, error.expected);
}

Value Value::from_range(std::int64_t lower, std::int64_t upper) noexcept {
  if (lower != std::numeric_limits<std::int64_t>::max() && upper == lower + 1) return Value{lower};
  return Value{MultiplicityBounds{lower, upper}};
}

template <class T>
Value Value::from_sequence(std::span<T> values) {
  switch (values.size()) {
    case 0:
      return {};
    case 1:
      if constexpr (std::is_const_v<T>) {
        return values[0];
      } else {
        return std::move(values[0]);
      }
    case 2:
    case 3:
      if (std::all_of(values.begin(), values.end(), [](const Value& v) { return v.is_element(); })) {
        if (values.size() == 2) return Value{values[0].get_element(), values[1].get_element()};
        return Value{values[0].get_element(), values[1].get_element(), values[2].get_element()};
      }
      break;
    default:
      break;
  }
  Array items;
  items.reserve(values.size());
  for (auto& v : values) {
    if constexpr (std::is_const_v<T>) {
      items.push_back(v);
    } else {
      items.push_back(std::move(v));
    }
  }
  return Value{std::move(items)};
}

Value Value::from_span(std::span<const Value> values) { return from_sequence(values); }
Value Value::from_span(std::span<Value> values) { return from_sequence(values); }

Value Value::from_vector(Array&& values) {
  if (values.size() < 2) return from_sequence(std::span<Value>{values});
  if (values.size() <= 3 &&
      std::all_of(values.begin(), values.end(), [](const Value& v) { return v.is_element(); }))
    return from_sequence(std::span<Value>{values});
  // Exactly the item count, whatever capacity the vector grew to.
  Array items;
  items.reserve(values.size());
  std::move(values.begin(), values.end(), std::back_inserter(items));
  values.clear();
  return Value{std::move(items)};
}

Value Value::from_elements(std::span<const ElementRef> elements) {
  switch (elements.size()) {
    case 0:
      return {};
    case 1:
      return Value{elements[0]};
    case 2:
      return Value{elements[0], elements[1]};
    case 3:
      return Value{elements[0], elements[1], elements[2]};
    default: {
      Array items;
      items.reserve(elements.size());
      append_elements(items, elements);
      return Value{std::move(items)};
    }
  }
}

CastResult<std::monostate> Value::as_null() const noexcept {
  if (is_null()) return std::monostate{};
  return std::unexpected(CastError{kind(), ValueKind::null});
}

#define NORVEX_VM_CHECKED_ACCESSOR(name, Type, alternative, Kind)                \
  CastResult<Type> Value::name() const noexcept {                                \
    if (storage_.index() == alternative) return std::get<alternative>(storage_); \
    return std::unexpected(CastError{kind(), ValueKind::Kind});                  \
  }
NORVEX_VM_CHECKED_ACCESSOR(as_integer, std::int64_t, 1, integer)
NORVEX_VM_CHECKED_ACCESSOR(as_rational, double, 2, rational)
NORVEX_VM_CHECKED_ACCESSOR(as_bool, bool, 3, boolean)
NORVEX_VM_CHECKED_ACCESSOR(as_infinity, Infinity, 4, infinity)
NORVEX_VM_CHECKED_ACCESSOR(as_string, std::string_view, 5, string)
NORVEX_VM_CHECKED_ACCESSOR(as_range, MultiplicityBounds, 6, range)
NORVEX_VM_CHECKED_ACCESSOR(as_array, std::span<const Value>, 7, array)
NORVEX_VM_CHECKED_ACCESSOR(as_element, ElementRef, 8, element)
NORVEX_VM_CHECKED_ACCESSOR(as_metaclass, BoundMetaclass, 9, metaclass)
#undef NORVEX_VM_CHECKED_ACCESSOR

CastResult<std::span<const ElementRef>> Value::elements() const noexcept {
  if (is_null()) return std::span<const ElementRef>{};
  if (is_element() || is_element_list()) return elements_or_empty();
  return std::unexpected(CastError{kind(), ValueKind::element_list});
}

std::span<const ElementRef> Value::elements_or_empty() const noexcept {
  switch (storage_.index()) {
    case 8:
      return {&std::get<8>(storage_), 1};
    case 10:
      return std::get<10>(storage_);
    case 11:
      return std::get<11>(storage_);
    default:
      return {};
  }
}

CastResult<double> Value::coerce_real() const noexcept {
  switch (kind()) {
    case ValueKind::integer:
      return static_cast<double>(get_integer());
    case ValueKind::rational:
      return get_rational();
    case ValueKind::infinity:
      return detail::infinity_as_real(get_infinity().positive);
    default:
      return std::unexpected(CastError{kind(), ValueKind::rational});
  }
}

CastResult<std::int64_t> Value::coerce_integer() const noexcept {
  switch (kind()) {
    case ValueKind::integer:
      return get_integer();
    case ValueKind::rational:
      return detail::truncate_to_integer(get_rational());
    case ValueKind::infinity:
      return detail::infinity_as_integer(get_infinity().positive);
    default:
      return std::unexpected(CastError{kind(), ValueKind::integer});
  }
}

std::int64_t Value::size() const noexcept {
  switch (kind()) {
    case ValueKind::null:
      return 0;
    case ValueKind::range: {
      auto span = get_range().span();
      return span ? *span : -1;
    }
    case ValueKind::array:
      return static_cast<std::int64_t>(get_array().size());
    case ValueKind::element_list:
      return static_cast<std::int64_t>(elements_or_empty().size());
    default:
      return 1;
  }
}

bool Value::to_bool() const noexcept {
  switch (kind()) {
    case ValueKind::null:
      return false;
    case ValueKind::integer:
      return get_integer() != 0;
    case ValueKind::rational:
      return get_rational() != 0.0;
    case ValueKind::boolean:
      return get_bool();
    case ValueKind::string:
      return !get_string().empty();
    case ValueKind::range:
      return !get_range().is_empty();
    case ValueKind::array:
      return !get_array().empty();
    default:
      return true;
  }
}

bool Value::take_array(Array& out) noexcept {
  if (!is_array()) return false;
  out = std::move(std::get<7>(storage_));
  storage_.emplace<0>();
  return true;
}

Value::Array Value::take_array() noexcept {
  Array items;
  take_array(items);
  return items;
}

SequenceResult append_flattened(Value::Array& out, const Value& value) {
  auto count = flattened_count(value);
  if (!count) return std::unexpected(count.error());
  if (auto room = check_capacity(out.size(), *count); !room) return room;
  switch (value.kind()) {
    case ValueKind::null:
      break;
    case ValueKind::range:
      append_range(out, value.get_range());
      break;
    case ValueKind::array: {
      auto items = value.get_array();
      out.insert(out.end(), items.begin(), items.end());
      break;
    }
    case ValueKind::element_list:
      append_elements(out, value.elements_or_empty());
      break;
    default:
      out.push_back(value);
      break;
  }
  return {};
}

SequenceResult append_flattened(Value::Array& out, Value&& value) {
  if (!value.is_array()) return append_flattened(out, std::as_const(value));
  auto items = value.get_array();
  if (auto room = check_capacity(out.size(), items.size()); !room) return room;
  auto taken = value.take_array();
  out.insert(out.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
  return {};
}

SequenceResult Value::become_array(std::size_t capacity) {
  if (is_array()) {
    std::get<7>(storage_).reserve(capacity);
    return {};
  }
  Array items;
  items.reserve(capacity);
  if (auto flattened = append_flattened(items, std::move(*this)); !flattened) return flattened;
  storage_.emplace<7>(std::move(items));
  return {};
}

// Appends in place: nothing to append leaves the target; an unbounded target or value fails; a null
// target takes the values' shape; elements stay inline while they number at most three; otherwise the
// target becomes an array (even of one item) that receives the items of every value.
SequenceResult Value::concat(std::span<const Value> values) {
  if (values.empty()) return {};
  if (is_range() && !get_range().span()) return std::unexpected(messages::concat_to_infinite_range);
  if (is_null()) {
    *this = from_span(values);
    return {};
  }
  std::uint64_t total = 0;
  bool inline_elements = is_element() || is_element_list();
  for (const auto& v : values) {
    if (v.is_range() && !v.get_range().span()) return std::unexpected(messages::concat_infinite_ranges);
    total += static_cast<std::uint64_t>(v.size());
    inline_elements &= v.is_null() || v.is_element() || v.is_element_list();
  }
  auto own = static_cast<std::uint64_t>(size());
  total = total > std::numeric_limits<std::uint64_t>::max() - own ? std::numeric_limits<std::uint64_t>::max()
                                                                  : total + own;
  if (inline_elements && total <= 3) {
    InlineElements refs(elements_or_empty().begin(), elements_or_empty().end());
    for (const auto& v : values)
      refs.insert(refs.end(), v.elements_or_empty().begin(), v.elements_or_empty().end());
    *this = from_elements(refs);
    return {};
  }
  if (total > max_array_items) return std::unexpected(messages::array_too_large);
  if (auto made = become_array(std::bit_ceil(std::max<std::uint64_t>(total, 1))); !made) return made;
  auto& items = std::get<7>(storage_);
  for (const auto& v : values) {
    if (auto appended = append_flattened(items, v); !appended) return appended;
  }
  return {};
}

SequenceResult Value::concat_elements(std::span<const ElementRef> elements) {
  if (is_null()) {
    *this = from_elements(elements);
    return {};
  }
  if ((is_element() || is_element_list()) && elements_or_empty().size() + elements.size() <= 3) {
    InlineElements refs(elements_or_empty().begin(), elements_or_empty().end());
    refs.insert(refs.end(), elements.begin(), elements.end());
    *this = from_elements(refs);
    return {};
  }
  if (is_range() && !get_range().span()) return std::unexpected(messages::concat_unbounded_range);
  auto own = static_cast<std::uint64_t>(size());
  if (own > max_array_items || elements.size() > max_array_items - own)
    return std::unexpected(messages::array_too_large);
  if (auto made = become_array(own + elements.size()); !made) return made;
  append_elements(std::get<7>(storage_), elements);
  return {};
}

namespace {

// The library's scalar type of a value: the cached element, else its qualified name.
struct ScalarType {
  OptionalNodeRef<Type> cached;
  stdlib::NameSegments name;
};

std::optional<ScalarType> scalar_type_of(const stdlib::Cached& library, const Value& value) {
  using stdlib::Cached;
  switch (value.kind()) {
    case ValueKind::integer:
    case ValueKind::range:
      return ScalarType{library.integer(), Cached::integer_qualified_name()};
    case ValueKind::rational:
      return ScalarType{library.rational(), Cached::rational_qualified_name()};
    case ValueKind::boolean:
      return ScalarType{library.boolean(), Cached::boolean_qualified_name()};
    case ValueKind::infinity:
      return ScalarType{library.positive(), Cached::positive_qualified_name()};
    case ValueKind::string:
      return ScalarType{library.string(), Cached::string_qualified_name()};
    default:
      return std::nullopt;
  }
}

// Whether the feature is `type` or one of its types (the targets of its typings, through its
// subsettings, redefinitions and chains) passes the test.
template <class Test>
bool feature_types_pass(const Feature& feature, const Type& type, Test test) {
  if (&feature == &type) return true;
  auto walk = heritage_stream_with(feature, HeritageOptions{});
  while (auto typed = walk.next_type())
    if (typed->type != nullptr && test(*typed->type)) return true;
  return false;
}

template <bool identity>
bool value_is(const stdlib::Cached& library, const Value& value, const Type& type) {
  auto test = [&](const Type& candidate) {
    if constexpr (identity) {
      return &candidate == &type;
    } else {
      return candidate.specializes(type);
    }
  };
  if (auto scalar = scalar_type_of(library, value)) {
    if (scalar->cached) return test(*scalar->cached);
    return type.matches_qualified_name(scalar->name);
  }
  if (value.is_element()) {
    const auto* feature = value.get_element()->try_cast<Feature>();
    return feature != nullptr && feature_types_pass(*feature, type, test);
  }
  if (value.is_metaclass()) return test(*value.get_metaclass().metaclass);
  return false;
}

}  // namespace

bool value_istype(const stdlib::Cached& library, const Value& value, const Type& type) {
  return value_is<false>(library, value, type);
}

bool value_hastype(const stdlib::Cached& library, const Value& value, const Type& type) {
  return value_is<true>(library, value, type);
}

namespace {

// "[", the items separated by ", ", "]".
template <class Items, class Write>
void write_list(fmt::memory_buffer& out, const Items& items, Write write) {
  out.push_back('[');
  bool first = true;
  for (const auto& item : items) {
    if (!first) fmt::format_to(std::back_inserter(out), ", ");
    first = false;
    write(item);
  }
  out.push_back(']');
}

}  // namespace

void format_value(fmt::memory_buffer& out, const Value& value) {
  auto to = std::back_inserter(out);
  switch (value.kind()) {
    case ValueKind::null:
      fmt::format_to(to, "null");
      break;
    case ValueKind::integer:
      fmt::format_to(to, "{}", value.get_integer());
      break;
    case ValueKind::rational:
      // fmt writes the sign bit of a NaN ("-nan" for 0.0 / 0 on x86); a NaN has no sign to show.
      if (std::isnan(value.get_rational()))
        fmt::format_to(to, "nan");
      else
        fmt::format_to(to, "{}", value.get_rational());
      break;
    case ValueKind::boolean:
      fmt::format_to(to, "{}", value.get_bool());
      break;
    case ValueKind::infinity:
      fmt::format_to(to, "{}", value.get_infinity().positive ? "inf" : "-inf");
      break;
    case ValueKind::string:
      fmt::format_to(to, "{:?}", value.get_string());
      break;
    case ValueKind::range:
      fmt::format_to(to, "{}", value.get_range());
      break;
    case ValueKind::array:
      write_list(out, value.get_array(), [&](const Value& item) { format_value(out, item); });
      break;
    case ValueKind::element:
      write_element_path(out, *value.get_element());
      break;
    case ValueKind::metaclass: {
      fmt::memory_buffer path;
      write_element_path(path, *value.get_metaclass().element);
      fmt::format_to(to, messages::metaclass_value, fmt::string_view{path.data(), path.size()});
      break;
    }
    case ValueKind::element_list:
      write_list(out, value.elements_or_empty(), [&](ElementRef e) { write_element_path(out, *e); });
      break;
  }
}

std::string format_value(const Value& value) {
  fmt::memory_buffer out;
  format_value(out, value);
  return fmt::to_string(out);
}

}  // namespace norvex::sysml::vm

fmt::format_context::iterator fmt::formatter<norvex::sysml::vm::Value>::format(
    const norvex::sysml::vm::Value& value, fmt::format_context& ctx) const {
  fmt::memory_buffer out;
  norvex::sysml::vm::format_value(out, value);
  return std::copy(out.begin(), out.end(), ctx.out());
}
