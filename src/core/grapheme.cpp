#include "core/grapheme.hpp"

#include <algorithm>
#include <iterator>

#include "core/detail/grapheme_break_table.hpp"
#include "core/text.hpp"

namespace norvex {
namespace {

using detail::GraphemeBreak;

template <class Range, std::size_t N>
const Range* find_range(const Range (&ranges)[N], char32_t cp) {
  const Range* after =
      std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                       [](char32_t value, const Range& range) { return value < range.first; });
  if (after == std::begin(ranges) || cp > (after - 1)->last) {
    return nullptr;
  }
  return after - 1;
}

GraphemeBreak break_property(char32_t cp) {
  if (cp < 0x80) {
    return cp == '\r'                  ? GraphemeBreak::cr
           : cp == '\n'                ? GraphemeBreak::lf
           : (cp < 0x20 || cp == 0x7F) ? GraphemeBreak::control
                                       : GraphemeBreak::other;
  }
  const auto* range = find_range(detail::grapheme_break_ranges, cp);
  return range == nullptr ? GraphemeBreak::other : range->property;
}

bool is_extended_pictographic(char32_t cp) {
  if (cp < 0xA9) {
    return false;  // the first pictographic code point is U+00A9
  }
  return find_range(detail::extended_pictographic_ranges, cp) != nullptr;
}

bool is_control(GraphemeBreak p) {
  return p == GraphemeBreak::control || p == GraphemeBreak::cr || p == GraphemeBreak::lf;
}

}  // namespace

GraphemeClusterIterator::GraphemeClusterIterator(std::string_view text) : text_(text) {
  end_ = next_boundary(0);
}

GraphemeClusterIterator& GraphemeClusterIterator::operator++() {
  begin_ = end_;
  end_ = next_boundary(begin_);
  return *this;
}

std::size_t GraphemeClusterIterator::next_boundary(std::size_t from) const {
  if (from >= text_.size()) {
    return text_.size();
  }
  std::size_t pos = from;
  char32_t cp = detail::decode_utf8(text_, pos);
  GraphemeBreak previous = break_property(cp);
  // GB11: inside "Extended_Pictographic Extend*", and whether a ZWJ ended that sequence.
  bool in_pictographic = is_extended_pictographic(cp);
  bool pictographic_zwj = false;
  // GB12/13: the number of regional indicators in the current run.
  std::size_t regional_indicators = previous == GraphemeBreak::regional_indicator ? 1 : 0;

  while (pos < text_.size()) {
    std::size_t next_pos = pos;
    char32_t next_cp = detail::decode_utf8(text_, next_pos);
    GraphemeBreak next = break_property(next_cp);
    bool pictographic = is_extended_pictographic(next_cp);

    bool join;
    if (previous == GraphemeBreak::cr && next == GraphemeBreak::lf) {
      join = true;  // GB3
    } else if (is_control(previous) || is_control(next)) {
      join = false;  // GB4, GB5
    } else if (previous == GraphemeBreak::l && (next == GraphemeBreak::l || next == GraphemeBreak::v ||
                                                next == GraphemeBreak::lv || next == GraphemeBreak::lvt)) {
      join = true;  // GB6
    } else if ((previous == GraphemeBreak::lv || previous == GraphemeBreak::v) &&
               (next == GraphemeBreak::v || next == GraphemeBreak::t)) {
      join = true;  // GB7
    } else if ((previous == GraphemeBreak::lvt || previous == GraphemeBreak::t) && next == GraphemeBreak::t) {
      join = true;  // GB8
    } else if (next == GraphemeBreak::extend || next == GraphemeBreak::zwj ||
               next == GraphemeBreak::spacingmark || previous == GraphemeBreak::prepend) {
      join = true;  // GB9, GB9a, GB9b
    } else if (pictographic_zwj && pictographic) {
      join = true;  // GB11
    } else if (previous == GraphemeBreak::regional_indicator && next == GraphemeBreak::regional_indicator) {
      join = regional_indicators % 2 == 1;  // GB12, GB13
    } else {
      join = false;  // GB999
    }
    if (!join) {
      break;
    }

    if (next == GraphemeBreak::zwj) {
      pictographic_zwj = in_pictographic;
      in_pictographic = false;
    } else if (next == GraphemeBreak::extend) {
      pictographic_zwj = false;
    } else {
      in_pictographic = pictographic;
      pictographic_zwj = false;
    }
    regional_indicators = next == GraphemeBreak::regional_indicator ? regional_indicators + 1 : 0;
    previous = next;
    pos = next_pos;
  }
  return pos;
}

}  // namespace norvex
