#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace norvex {

// Steps over UTF-8 text by extended grapheme clusters (Unicode Standard Annex #29) and yields
// each cluster as a sub-view of the text. Ill-formed UTF-8 decodes to U+FFFD one maximal
// ill-formed subpart at a time, so every stray byte is a cluster of its own.
class GraphemeClusterIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;
  using pointer = const std::string_view*;
  using reference = std::string_view;

  GraphemeClusterIterator() = default;
  // The first cluster of the text (the end iterator when the text is empty).
  explicit GraphemeClusterIterator(std::string_view text);

  std::string_view operator*() const { return text_.substr(begin_, end_ - begin_); }
  GraphemeClusterIterator& operator++();
  GraphemeClusterIterator operator++(int) {
    auto copy = *this;
    ++*this;
    return copy;
  }

  // Iterators of one text compare by position; the default-constructed one is the end.
  friend bool operator==(const GraphemeClusterIterator& a, const GraphemeClusterIterator& b) {
    return a.at_end() == b.at_end() && (a.at_end() || a.begin_ == b.begin_);
  }

  bool at_end() const { return begin_ >= text_.size(); }
  // Byte offset of the current cluster in the text.
  std::size_t offset() const { return begin_; }

 private:
  std::size_t next_boundary(std::size_t from) const;

  std::string_view text_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// A range over the clusters of a text, for range-for loops.
class GraphemeClusters {
 public:
  explicit GraphemeClusters(std::string_view text) : text_(text) {}
  GraphemeClusterIterator begin() const { return GraphemeClusterIterator(text_); }
  GraphemeClusterIterator end() const { return {}; }

 private:
  std::string_view text_;
};

}  // namespace norvex
