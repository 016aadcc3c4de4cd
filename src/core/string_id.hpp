#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/hash.hpp"

namespace norvex {

namespace detail {

// One interned text. Its address is the identity of every `StringID` of that text; it never
// moves while it exists.
struct StringEntry {
  StringEntry(std::string text, std::uint32_t shard) noexcept : text(std::move(text)), shard(shard) {}

  std::string text;
  // The table shard that holds the entry, so that the last release finds it without hashing.
  std::uint32_t shard;
  // Live `StringID`s of this entry; changed only by atomic read-modify-write.
  mutable std::atomic<std::uint32_t> handles{0};
  // Transitions of `handles` from 0 to 1 minus processed releases that took it from 1 to 0;
  // guarded by the mutex of the entry's shard. The entry is erased when it reaches 0, which keeps a
  // release that is waiting for the mutex from erasing an entry that was revived meanwhile.
  mutable std::uint32_t activations = 0;
};

const StringEntry* intern(std::string&& text);
const StringEntry* intern(std::string_view text);
void release_entry(const StringEntry* entry) noexcept;
// The interned empty text, held for the whole process.
const StringEntry* empty_entry() noexcept;

}  // namespace detail

// Handle to an interned, reference-counted text. Equality, ordering and hashing compare the
// entry address and never touch the text. There is no null state: a default `StringID` is the
// empty text.
class StringID {
 public:
  StringID() noexcept : entry_(detail::empty_entry()) { acquire(); }
  StringID(const char* text) : entry_(detail::intern(std::string_view(text))) {}
  StringID(std::string_view text) : entry_(detail::intern(text)) {}
  StringID(std::string&& text) : entry_(detail::intern(std::move(text))) {}
  StringID(const std::string& text) : entry_(detail::intern(std::string_view(text))) {}

  // A moved-from handle must still refer to a live entry: a move constructs a copy.
  StringID(const StringID& other) noexcept : entry_(other.entry_) { acquire(); }
  StringID& operator=(const StringID& other) noexcept {
    StringID(other).swap(*this);
    return *this;
  }
  StringID& operator=(StringID&& other) noexcept {
    swap(other);
    return *this;
  }
  ~StringID() { detail::release_entry(entry_); }

  std::string_view view() const noexcept { return entry_->text; }
  const detail::StringEntry* entry() const noexcept { return entry_; }
  bool empty() const noexcept { return entry_->text.empty(); }

  void swap(StringID& other) noexcept { std::swap(entry_, other.entry_); }
  friend void swap(StringID& a, StringID& b) noexcept { a.swap(b); }

  friend bool operator==(const StringID& a, const StringID& b) noexcept { return a.entry_ == b.entry_; }
  friend bool operator==(const StringID& a, std::string_view b) noexcept {
    return a.entry_->text.size() == b.size() && std::string_view(a.entry_->text) == b;
  }
  friend bool operator==(const StringID& a, const char* b) noexcept { return a == std::string_view(b); }
  // Stable for the lifetime of the entries, but not alphabetical.
  int compare(const StringID& other) const noexcept {
    return std::less<>{}(entry_, other.entry_) ? -1 : (entry_ == other.entry_ ? 0 : 1);
  }
  friend std::strong_ordering operator<=>(const StringID& a, const StringID& b) noexcept {
    return a.compare(b) <=> 0;
  }

  std::size_t hash() const noexcept { return detail::mix_hash64(reinterpret_cast<std::uintptr_t>(entry_)); }

 private:
  void acquire() const noexcept { entry_->handles.fetch_add(1, std::memory_order_relaxed); }

  const detail::StringEntry* entry_;
};

}  // namespace norvex

template <>
struct std::hash<norvex::StringID> {
  std::size_t operator()(const norvex::StringID& id) const noexcept { return id.hash(); }
};
