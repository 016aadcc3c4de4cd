#include "sysml.interpreter/builtin/sequence.hpp"

#include <algorithm>
#include <bit>
#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <cmath>
#include <span>
#include <string_view>

#include "core/contract.hpp"
#include "core/hash.hpp"
#include "sysml.interpreter/detail/numbers.hpp"
#include "sysml.interpreter/messages.hpp"

namespace norvex::sysml::vm::builtin::sequence {
namespace {

using vm::detail::largest_integer;
using vm::detail::smallest_integer;

// Results that gather items keep a few inline.
using Scratch = boost::container::small_vector<Value, 8>;

const MultiplicityBounds empty_range{0, 0};

bool is_unbounded(const Value& v) { return v.is_range() && !v.get_range().span(); }
bool is_element_like(const Value& v) { return v.is_element() || v.is_element_list(); }

// A range as a value: the integer itself when it holds exactly one, else the range (empty included).
Value range_value(const MultiplicityBounds& range) {
  if (range.span() == 1) return Value{range.lower()};
  return Value{range};
}

// The exclusive upper bound, raised to the lower one for an empty range; none when unbounded.
std::optional<std::int64_t> upper_of(const MultiplicityBounds& range) { return range.upper_or_lower(); }

// The range from `lower` with the upper bound and boundedness of `bounds`.
MultiplicityBounds range_from(std::int64_t lower, const MultiplicityBounds& bounds) {
  return {lower, upper_of(bounds)};
}

bool in_range(const MultiplicityBounds& range, std::int64_t v) {
  auto upper = upper_of(range);
  return range.lower() <= v && (!upper || v < *upper);
}

// Visits the items of a sequence in order while `f` returns true; false (visiting nothing) for an
// unbounded range.
template <class F>
bool for_each_item(const Value& seq, F&& f) {
  switch (seq.kind()) {
    case ValueKind::null:
      return true;
    case ValueKind::range: {
      auto range = seq.get_range();
      auto count = range.span();
      if (!count) return false;
      std::int64_t v = range.lower();
      for (std::int64_t i = 0; i < *count; ++i, ++v)
        if (!f(Value{v})) break;
      return true;
    }
    case ValueKind::array:
      for (const auto& item : seq.get_array())
        if (!f(item)) break;
      return true;
    case ValueKind::element_list:
      for (auto e : seq.elements_or_empty())
        if (!f(Value{e})) break;
      return true;
    default:
      f(seq);
      return true;
  }
}

// An array item read as an integer for comparison with a range; none for other kinds.
std::optional<std::int64_t> item_as_integer(const Value& item) {
  if (item.is_integer() || item.is_rational() || item.is_infinity()) return *item.coerce_integer();
  return std::nullopt;
}

bool range_equals_array(const MultiplicityBounds& range, std::span<const Value> items) {
  auto count = range.span();
  if (!count || static_cast<std::uint64_t>(*count) != items.size()) return false;
  std::int64_t expected = range.lower();
  for (const auto& item : items) {
    auto v = item_as_integer(item);
    if (!v || *v != expected) return false;
    ++expected;
  }
  return true;
}

// The whole number that a rational stands for in a range test, saturated at the 64-bit bounds; none
// when it is no whole number.
std::optional<std::int64_t> whole_number(double r) {
  if (!std::isfinite(r) || r != std::floor(r)) return std::nullopt;
  return vm::detail::saturate_to_integer(r);
}

// Whether some integer of the non-empty range equals `item` (as `Equals::evaluate(item, integer)`).
bool item_equals_integer_in(const Value& item, const MultiplicityBounds& range) {
  if (item.is_integer()) return in_range(range, item.get_integer());
  if (!item.is_rational()) return false;  // an infinity equals no integer from this side
  double r = item.get_rational();
  // The integers whose nearest double is r form one run around its truncation.
  if (!std::isfinite(r) || r != std::floor(r) || r < -9223372036854775808.0) return false;
  std::int64_t i0 = r >= 9223372036854775808.0 ? largest_integer : static_cast<std::int64_t>(r);
  if (static_cast<double>(i0) != r) return false;
  if (in_range(range, i0)) return true;
  if (i0 < range.lower()) return static_cast<double>(range.lower()) == r;
  return static_cast<double>(*upper_of(range) - 1) == r;
}

// One-value append of `v` to `t`; on failure `t` keeps its value.
SequenceResult append_one(Value& t, const Value& v) {
  if (t.is_null()) {
    t = v;
    return {};
  }
  if (v.is_null()) return {};
  if (is_element_like(t) && is_element_like(v) &&
      t.elements_or_empty().size() + v.elements_or_empty().size() <= 3)
    return t.concat_elements(v.elements_or_empty());
  Value::Array items;
  bool was_array = t.take_array(items);
  if (was_array) {
    auto total = items.size() + static_cast<std::uint64_t>(std::max<std::int64_t>(v.size(), 0));
    if (total <= max_array_items) items.reserve(std::bit_ceil(std::max<std::uint64_t>(total, 1)));
  } else if (auto flattened = append_flattened(items, t); !flattened) {
    return flattened;
  }
  if (auto appended = append_flattened(items, v); !appended) {
    if (was_array) t = Value{std::move(items)};
    return appended;
  }
  t = Value{std::move(items)};
  return {};
}

BuiltinResult as_result(Value&& value, SequenceResult appended) {
  if (!appended) return std::unexpected(value_error(appended.error()));
  return std::move(value);
}

// The items of a span between 1-based positions, as a value.
template <class T>
std::span<const T> positions(std::span<const T> items, std::int64_t first, std::int64_t last) {
  auto n = static_cast<std::int64_t>(items.size());
  first = std::max<std::int64_t>(first, 1);
  last = std::min(last, n);
  if (last < first) return {};
  return items.subspan(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
}

// The items of a value that is neither a range nor an element list: none, itself, or an array's.
std::span<const Value> value_items(const Value& x) {
  if (x.is_null()) return {};
  if (x.is_array()) return x.get_array();
  return {&x, 1};
}

// Answers `contains(haystack, needle)` for an array haystack by hashing instead of scanning, so that
// set operations on two long arrays take linear time, not quadratic. Items are filed under the key
// that every value equal to them shares (numbers under their double, -0 with +0); a hit is confirmed
// with `Equals`. Ranges and arrays among the items are compared one by one, and only with needles of
// their kinds.
class MembershipIndex {
 public:
  // Below this many items a scan is as fast.
  static constexpr std::size_t minimum_items = 16;

  explicit MembershipIndex(const Value& haystack) : haystack_{haystack} {
    if (!haystack.is_array() || haystack.get_array().size() < minimum_items) return;
    indexed_ = true;
    for (const auto& item : haystack.get_array()) {
      if (item.is_range() || item.is_array()) {
        composite_.push_back(&item);
      } else if (auto key = key_of(item)) {
        buckets_[*key].push_back(&item);
      }
    }
  }

  bool contains(const Value& needle) const {
    if (!indexed_) return sequence::contains(haystack_, needle);
    auto confirmed = [&](const Value* item) { return Equals::evaluate(*item, needle); };
    if (needle.is_range() || needle.is_array())
      return std::any_of(composite_.begin(), composite_.end(), confirmed);
    auto in_bucket = [&](const Key& key) {
      auto it = buckets_.find(key);
      return it != buckets_.end() && std::any_of(it->second.begin(), it->second.end(), confirmed);
    };
    auto key = key_of(needle);
    if (key && in_bucket(*key)) return true;
    // An infinity also equals the integer at that end of the 64-bit range.
    if (needle.is_infinity())
      return in_bucket(
          number_key(static_cast<double>(vm::detail::infinity_as_integer(needle.get_infinity().positive))));
    return false;
  }

 private:
  struct Key {
    std::uint8_t tag;
    std::uint64_t payload;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      return static_cast<std::size_t>(
          norvex::detail::mix_hash64(key.payload ^ (std::uint64_t{key.tag} << 56)));
    }
  };

  static Key number_key(double d) { return {1, std::bit_cast<std::uint64_t>(d == 0.0 ? 0.0 : d)}; }

  // None for a NaN, which equals nothing.
  static std::optional<Key> key_of(const Value& v) {
    switch (v.kind()) {
      case ValueKind::null:
        return Key{0, 0};
      case ValueKind::integer:
      case ValueKind::rational:
      case ValueKind::infinity: {
        double d = *v.coerce_real();
        if (std::isnan(d)) return std::nullopt;
        return number_key(d);
      }
      case ValueKind::boolean:
        return Key{2, v.get_bool() ? 1u : 0u};
      case ValueKind::string:
        return Key{3, std::hash<std::string_view>{}(v.get_string())};
      case ValueKind::element:
        return Key{4, reinterpret_cast<std::uintptr_t>(v.get_element().get())};
      case ValueKind::metaclass:
        return Key{5, reinterpret_cast<std::uintptr_t>(v.get_metaclass().element.get())};
      case ValueKind::element_list: {
        std::uint64_t h = 6;
        for (auto e : v.elements_or_empty())
          h = norvex::detail::mix_hash64(h ^ reinterpret_cast<std::uintptr_t>(e.get()));
        return Key{6, h};
      }
      default:
        return std::nullopt;
    }
  }

  const Value& haystack_;
  bool indexed_ = false;
  boost::unordered_flat_map<Key, boost::container::small_vector<const Value*, 1>, KeyHash> buckets_;
  std::vector<const Value*> composite_;
};

}  // namespace

bool contains(const Value& sequence, const Value& item) {
  switch (sequence.kind()) {
    case ValueKind::null:
      return false;
    case ValueKind::range: {
      auto range = sequence.get_range();
      if (item.is_integer()) return in_range(range, item.get_integer());
      if (item.is_infinity())
        return in_range(range, vm::detail::infinity_as_integer(item.get_infinity().positive));
      if (item.is_rational()) {
        auto whole = whole_number(item.get_rational());
        return whole && in_range(range, *whole);
      }
      return false;
    }
    case ValueKind::array:
      return std::any_of(sequence.get_array().begin(), sequence.get_array().end(),
                         [&](const Value& v) { return Equals::evaluate(v, item); });
    case ValueKind::element_list: {
      auto refs = sequence.elements_or_empty();
      return std::any_of(refs.begin(), refs.end(),
                         [&](ElementRef e) { return Equals::evaluate(Value{e}, item); });
    }
    default:
      return Equals::evaluate(sequence, item);
  }
}

bool Equals::evaluate(const Value& a, const Value& b) {
  switch (a.kind()) {
    case ValueKind::null:
      return b.is_null();
    case ValueKind::integer: {
      auto i = a.get_integer();
      if (b.is_integer()) return i == b.get_integer();
      if (b.is_rational()) return static_cast<double>(i) == b.get_rational();
      if (b.is_infinity()) return b.get_infinity().positive ? i == largest_integer : i == smallest_integer;
      return false;
    }
    case ValueKind::rational:
    case ValueKind::infinity:
      return b.is_number() && *a.coerce_real() == *b.coerce_real();
    case ValueKind::boolean:
      return b.is_bool() && a.get_bool() == b.get_bool();
    case ValueKind::string:
      return b.is_string() && a.get_string() == b.get_string();
    case ValueKind::range:
      if (b.is_range()) return a.get_range() == b.get_range();
      return b.is_array() && range_equals_array(a.get_range(), b.get_array());
    case ValueKind::array: {
      if (b.is_range()) return range_equals_array(b.get_range(), a.get_array());
      if (!b.is_array()) return false;
      auto x = a.get_array();
      auto y = b.get_array();
      return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                        [](const Value& l, const Value& r) { return Equals::evaluate(l, r); });
    }
    case ValueKind::element:
      return b.is_element() && a.get_element() == b.get_element();
    case ValueKind::metaclass:
      return b.is_metaclass() && a.get_metaclass().element == b.get_metaclass().element;
    case ValueKind::element_list: {
      if (!b.is_element_list()) return false;
      auto x = a.elements_or_empty();
      auto y = b.elements_or_empty();
      return std::equal(x.begin(), x.end(), y.begin(), y.end());
    }
  }
  return false;
}

bool Includes::evaluate(const Value& x, const Value& y) {
  if (x.is_range() && y.is_range()) {
    auto rx = x.get_range();
    auto ry = y.get_range();
    if (rx.is_empty()) return false;
    if (ry.is_empty()) return true;
    auto ux = upper_of(rx);
    auto uy = upper_of(ry);
    return rx.lower() <= ry.lower() && (!ux || (uy && *uy <= *ux));
  }
  switch (y.kind()) {
    case ValueKind::null:
      return false;
    case ValueKind::range: {
      auto ry = y.get_range();
      if (ry.is_empty()) return false;
      // x is no range: it holds finitely many integers, so the walk ends at the first one it lacks.
      auto uy = upper_of(ry);
      for (std::int64_t i = ry.lower();; ++i) {
        if (uy && i >= *uy) return true;
        if (!contains(x, Value{i})) return false;
        if (i == largest_integer) return true;
      }
    }
    case ValueKind::array: {
      auto items = y.get_array();
      MembershipIndex index{x};
      return !items.empty() &&
             std::all_of(items.begin(), items.end(), [&](const Value& item) { return index.contains(item); });
    }
    case ValueKind::element_list: {
      auto refs = y.elements_or_empty();
      return std::all_of(refs.begin(), refs.end(), [&](ElementRef e) { return contains(x, Value{e}); });
    }
    default:
      return contains(x, y);
  }
}

bool Excludes::evaluate(const Value& x, const Value& y) {
  if (x.is_range() && y.is_range()) {
    auto rx = x.get_range();
    auto ry = y.get_range();
    if (rx.is_empty()) return true;
    if (ry.is_empty()) return false;
    auto ux = upper_of(rx);
    auto uy = upper_of(ry);
    return (ux && ry.lower() >= *ux) || (uy && rx.lower() >= *uy);
  }
  switch (y.kind()) {
    case ValueKind::null:
      return true;
    case ValueKind::range: {
      auto ry = y.get_range();
      if (ry.is_empty()) return true;
      // Tests the items of x against y instead of walking y, which may be long or unbounded.
      bool found = false;
      for_each_item(x, [&](const Value& item) {
        found = item_equals_integer_in(item, ry);
        return !found;
      });
      return !found;
    }
    case ValueKind::array: {
      auto items = y.get_array();
      MembershipIndex index{x};
      return std::none_of(items.begin(), items.end(),
                          [&](const Value& item) { return index.contains(item); });
    }
    case ValueKind::element_list: {
      auto refs = y.elements_or_empty();
      return std::none_of(refs.begin(), refs.end(), [&](ElementRef e) { return contains(x, Value{e}); });
    }
    default:
      return !contains(x, y);
  }
}

BuiltinResult Union::evaluate(const Value& x, const Value& y) {
  if (y.size() == 0) return x;
  if (x.size() == 0) return y;
  if (x.is_range() && y.is_range()) {
    auto rx = x.get_range();
    auto ry = y.get_range();
    if (auto ux = upper_of(rx); ux && *ux == ry.lower()) return range_value(range_from(rx.lower(), ry));
    if (auto uy = upper_of(ry); uy && *uy == rx.lower()) return range_value(range_from(ry.lower(), rx));
  }
  if (is_unbounded(x))
    return std::unexpected(make_error(messages::value_error, messages::union_with_infinite_range, x));
  if (is_unbounded(y))
    return std::unexpected(make_error(messages::value_error, messages::union_infinite_range, y));
  Value result = x;
  auto appended = append_one(result, y);
  return as_result(std::move(result), appended);
}

Value Intersection::evaluate(const Value& seq1, const Value& seq2) {
  if (seq1.is_range() && seq2.is_range()) {
    auto r1 = seq1.get_range();
    auto r2 = seq2.get_range();
    if (r1.is_empty() || r2.is_empty()) return {};
    auto u1 = upper_of(r1);
    auto u2 = upper_of(r2);
    std::int64_t lower = std::max(r1.lower(), r2.lower());
    std::optional<std::int64_t> upper = !u1 ? u2 : !u2 ? u1 : std::optional{std::min(*u1, *u2)};
    if (upper && *upper <= lower) return {};
    return range_value({lower, upper});
  }
  Scratch kept;
  if (seq1.is_range()) {
    bool walked = for_each_item(seq2, [&](const Value& item) {
      if (contains(seq1, item)) kept.push_back(item);
      return true;
    });
    NORVEX_POSTCONDITION(walked);
  } else {
    MembershipIndex index{seq2};
    bool walked = for_each_item(seq1, [&](const Value& item) {
      if (index.contains(item)) kept.push_back(item);
      return true;
    });
    NORVEX_POSTCONDITION(walked);
  }
  return Value::from_span(std::span<Value>{kept.data(), kept.size()});
}

BuiltinResult IncludingAt::evaluate(const Value& x, const Value& y, std::int64_t index) {
  if (y.size() == 0) return x;
  if (x.size() == 0) return y;
  if (x.is_range() && y.is_range()) {
    auto ry = y.get_range();
    auto [before, after] = split_range(x.get_range(), index);
    if (before.span() == 0) {
      if (auto uy = upper_of(ry); uy && *uy == after.lower())
        return range_value(range_from(ry.lower(), after));
      if (auto us = upper_of(after); us && *us == ry.lower())
        return range_value(range_from(after.lower(), ry));
    }
    if (after.span() == 0) {
      if (auto up = upper_of(before); up && *up == ry.lower())
        return range_value(range_from(before.lower(), ry));
      if (auto uy = upper_of(ry); uy && *uy == before.lower())
        return range_value(range_from(ry.lower(), before));
    }
  }
  if (is_unbounded(x))
    return std::unexpected(make_error(messages::value_error, messages::splice_into_infinite_range, x));
  if (is_unbounded(y))
    return std::unexpected(make_error(messages::value_error, messages::splice_infinite_range, y));

  Value result;
  SequenceResult appended;
  if (x.is_range()) {
    auto [before, after] = split_range(x.get_range(), index);
    result = range_value(before);
    appended = append_one(result, y);
    if (appended) appended = append_one(result, range_value(after));
  } else if (x.is_element_list()) {
    auto refs = x.elements_or_empty();
    auto split = static_cast<std::size_t>(std::clamp<std::int64_t>(vm::detail::saturating_decrement(index), 0,
                                                                   static_cast<std::int64_t>(refs.size())));
    result = Value::from_elements(refs.first(split));
    appended = append_one(result, y);
    if (appended) appended = result.concat_elements(refs.subspan(split));
  } else {
    auto items = value_items(x);
    auto split = static_cast<std::size_t>(std::clamp<std::int64_t>(vm::detail::saturating_decrement(index), 0,
                                                                   static_cast<std::int64_t>(items.size())));
    result = Value::from_span(items.first(split));
    appended = append_one(result, y);
    if (appended) appended = result.concat(items.subspan(split));
  }
  return as_result(std::move(result), appended);
}

BuiltinResult Excluding::evaluate(const Value& seq, const Value& values) {
  if (values.size() == 0 || seq.size() == 0) return seq;
  if (seq.is_range() && values.is_range()) {
    auto s = seq.get_range();
    auto v = values.get_range();
    auto us = upper_of(s);
    auto uv = upper_of(v);
    bool reaches_end = !uv || (us && *us <= *uv);
    if ((uv && *uv <= s.lower()) || (us && *us <= v.lower())) return seq;
    if (v.lower() <= s.lower()) {
      if (reaches_end) return Value{};
      return range_value(range_from(*uv, s));
    }
    if (reaches_end) return range_value({s.lower(), v.lower()});
    if (us) {
      Value result = range_value({s.lower(), v.lower()});
      auto appended = append_one(result, range_value({*uv, *us}));
      return as_result(std::move(result), appended);
    }
  }
  if (is_unbounded(seq))
    return std::unexpected(make_error(messages::value_error, messages::exclude_from_infinite_range, seq));
  Scratch kept;
  bool too_large = false;
  MembershipIndex index{values};
  bool walked = for_each_item(seq, [&](const Value& item) {
    if (index.contains(item)) return true;
    if (kept.size() >= max_array_items) {
      too_large = true;
      return false;
    }
    kept.push_back(item);
    return true;
  });
  NORVEX_POSTCONDITION(walked);
  if (too_large) return std::unexpected(value_error(messages::array_too_large));
  return Value::from_span(std::span<Value>{kept.data(), kept.size()});
}

BuiltinResult ExcludingAt::evaluate(const Value& x, std::int64_t start, std::optional<std::int64_t> end) {
  std::int64_t last = end.value_or(start);
  if (x.is_range()) {
    auto [upto_end, after_end] = split_range(x.get_range(), vm::detail::saturating_increment(last));
    Value result = range_value(split_range(upto_end, start).first);
    auto appended = append_one(result, range_value(after_end));
    return as_result(std::move(result), appended);
  }
  if (x.is_element_list()) {
    auto refs = x.elements_or_empty();
    Value result =
        Value::from_elements(positions(refs, 1, std::min(vm::detail::saturating_decrement(start), last)));
    auto appended =
        result.concat_elements(positions(refs, vm::detail::saturating_increment(last), largest_integer));
    return as_result(std::move(result), appended);
  }
  auto items = value_items(x);
  Value result =
      Value::from_span(positions(items, 1, std::min(vm::detail::saturating_decrement(start), last)));
  auto appended = result.concat(positions(items, vm::detail::saturating_increment(last), largest_integer));
  return as_result(std::move(result), appended);
}

Value Subsequence::evaluate(const Value& x, std::int64_t start, std::optional<std::int64_t> end) {
  if (x.is_range()) {
    auto range = x.get_range();
    if (end) range = split_range(range, vm::detail::saturating_increment(*end)).first;
    range = split_range(range, start).second;
    if (range.span() == 0) return {};
    return range_value(range);
  }
  std::int64_t last = end.value_or(largest_integer);
  if (x.is_element_list()) return Value::from_elements(positions(x.elements_or_empty(), start, last));
  return Value::from_span(positions(value_items(x), start, last));
}

Value Head::evaluate(const Value& x) {
  switch (x.kind()) {
    case ValueKind::range:
      return x.get_range().is_empty() ? Value{} : Value{x.get_range().lower()};
    case ValueKind::array:
      return x.get_array().empty() ? Value{} : x.get_array().front();
    case ValueKind::element_list:
      return Value{x.elements_or_empty().front()};
    default:
      return x;
  }
}

Value Tail::evaluate(const Value& x) {
  switch (x.kind()) {
    case ValueKind::range:
      return range_value(split_range(x.get_range(), 2).second);
    case ValueKind::array:
      return x.get_array().size() < 2 ? Value{} : Value::from_span(x.get_array().subspan(1));
    case ValueKind::element_list:
      return Value::from_elements(x.elements_or_empty().subspan(1));
    default:
      return {};
  }
}

BuiltinResult Last::evaluate(const Value& x) {
  switch (x.kind()) {
    case ValueKind::element_list:
      return Value{x.elements_or_empty().back()};
    case ValueKind::array:
      return x.get_array().empty() ? Value{} : x.get_array().back();
    case ValueKind::range: {
      auto range = x.get_range();
      if (!range.span()) return std::unexpected(value_error(messages::last_of_unbounded_range));
      if (range.is_empty()) return Value{};
      return Value{*upper_of(range) - 1};
    }
    default:
      return x;
  }
}

std::pair<MultiplicityBounds, MultiplicityBounds> split_range(const MultiplicityBounds& range,
                                                              std::int64_t position) {
  if (position <= 1) return {empty_range, range};
  auto count = range.span();
  if (count && position - 1 >= *count) return {range, empty_range};
  // lower + position - 1, saturating at the 64-bit bounds.
  std::int64_t b = range.lower() > 0 && position - 1 > largest_integer - range.lower()
                       ? largest_integer
                       : range.lower() + (position - 1);
  return {MultiplicityBounds{range.lower(), b}, range_from(b, range)};
}

}  // namespace norvex::sysml::vm::builtin::sequence
