#pragma once
// The sequence built-ins: membership, equality and the tests (`includes`, `excludes`, `equals`), and
// the builders (`union`, `intersection`, `includingAt`, `excluding`, `excludingAt`, `subsequence`,
// `head`, `tail`, `last`). A sequence is any value: null is empty, a single value one item, a range
// its integers without holding them, an array its items, an element list its references. Range
// cases are decided from the bounds; nothing expands an unbounded range, and no result grows past
// `max_array_items`.

#include <cstdint>
#include <optional>
#include <utility>

#include "sysml.interpreter/error.hpp"
#include "sysml.interpreter/value.hpp"

namespace norvex::sysml::vm::builtin::sequence {

// Whether some item of `sequence` equals `item` (a range holds integers and whole rationals).
bool contains(const Value& sequence, const Value& item);

// A range split before position `position` (1-based): the integers before it and the rest.
std::pair<MultiplicityBounds, MultiplicityBounds> split_range(const MultiplicityBounds& range,
                                                              std::int64_t position);

struct Includes {
  static bool evaluate(const Value& x, const Value& y);
};
struct Excludes {
  static bool evaluate(const Value& x, const Value& y);
};
struct Equals {
  static bool evaluate(const Value& a, const Value& b);
};
struct Union {
  static BuiltinResult evaluate(const Value& x, const Value& y);
};
struct Intersection {
  static Value evaluate(const Value& seq1, const Value& seq2);
};
struct IncludingAt {
  static BuiltinResult evaluate(const Value& x, const Value& y, std::int64_t index);
};
struct Excluding {
  static BuiltinResult evaluate(const Value& seq, const Value& values);
};
struct ExcludingAt {
  static BuiltinResult evaluate(const Value& x, std::int64_t start, std::optional<std::int64_t> end);
};
struct Subsequence {
  static Value evaluate(const Value& x, std::int64_t start, std::optional<std::int64_t> end);
};
struct Head {
  static Value evaluate(const Value& x);
};
struct Tail {
  static Value evaluate(const Value& x);
};
struct Last {
  static BuiltinResult evaluate(const Value& x);
};

}  // namespace norvex::sysml::vm::builtin::sequence
