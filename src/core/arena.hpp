#pragma once

#include <boost/dynamic_bitset.hpp>
#include <cstdint>
#include <gsl/pointers>
#include <iterator>
#include <memory_resource>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/contract.hpp"
#include "core/record_format.hpp"

namespace norvex {

struct BlockPosition {
  std::uint32_t block = 0;
  std::uint32_t item = 0;

  friend bool operator==(const BlockPosition&, const BlockPosition&) = default;
};

class generic_blocked_iterator;

namespace detail {

// Untyped fixed-size slots in blocks of a fixed number of items. Slots never move; released
// slots go into a free set and are reused, lowest first, before the storage grows. The
// storage never constructs or destroys objects and never frees blocks: the typed owner does
// both, passing item size, alignment and items per block on every call.
class GenericArenaStorage {
 public:
  using size_type = std::uint32_t;
  static constexpr size_type npos = 0xFFFFFFFFu;

  explicit GenericArenaStorage(std::pmr::memory_resource* resource);
  GenericArenaStorage(const GenericArenaStorage&) = delete;
  GenericArenaStorage& operator=(const GenericArenaStorage&) = delete;

  std::pmr::memory_resource* resource() const noexcept { return blocks_.get_allocator().resource(); }
  std::span<void* const> blocks() const noexcept { return blocks_; }

  size_type size(size_type items_per_block) const noexcept {
    return blocks_.empty() ? 0 : items_per_block * static_cast<size_type>(blocks_.size() - 1) + count_;
  }
  size_type last_block_count(size_type items_per_block) const noexcept {
    return count_ < items_per_block ? count_ : items_per_block;
  }
  bool contains(BlockPosition position, size_type items_per_block) const noexcept {
    return position.item < items_per_block && position.block < blocks_.size();
  }
  // The lowest flat index known to be released, or `npos`.
  size_type first_free() const noexcept { return first_free_; }
  bool is_released(size_type idx) const noexcept { return idx < free_items_.size() && free_items_.test(idx); }

  BlockPosition emplace_slot(size_type items_per_block, std::size_t item_size, std::size_t alignment);
  std::optional<size_type> take_free(size_type items_per_block);
  std::optional<size_type> find_block(const void* pointer, std::size_t block_bytes) const noexcept;
  static size_type assert_idx(std::optional<size_type> idx);
  void vrelease(size_type idx);
  void claim(size_type idx, size_type items_per_block) noexcept;
  void release_all(size_type items_per_block) noexcept;
  generic_blocked_iterator items(size_type items_per_block) const noexcept;

 private:
  friend class norvex::generic_blocked_iterator;

  size_type next_released_after(size_type idx, size_type items_per_block) const noexcept;

  size_type count_ = 0;
  size_type first_free_ = npos;
  std::pmr::vector<void*> blocks_;
  // The blocks' start addresses in ascending order with their indexes, so that finding the block of an
  // address does not walk every block (documents of a hundred thousand elements have thousands).
  std::pmr::vector<std::pair<std::uintptr_t, size_type>> sorted_blocks_;
  boost::dynamic_bitset<std::uint32_t, std::pmr::polymorphic_allocator<std::uint32_t>> free_items_;
};

}  // namespace detail

// Walks the slots in use in block order, skipping released ones; stops at the last block's
// item count it was created with.
class generic_blocked_iterator {
 public:
  using size_type = std::uint32_t;
  using difference_type = std::ptrdiff_t;

  generic_blocked_iterator() noexcept = default;
  generic_blocked_iterator(const detail::GenericArenaStorage* storage, size_type items_per_block) noexcept;

  gsl::not_null<void*> block() const;
  size_type item() const noexcept { return item_; }
  size_type index() const noexcept { return index_; }
  BlockPosition position() const noexcept { return {block_, item_}; }

  generic_blocked_iterator& operator++() noexcept;
  generic_blocked_iterator operator++(int) noexcept {
    auto previous = *this;
    ++*this;
    return previous;
  }

  bool operator==(std::default_sentinel_t) const noexcept {
    return storage_ == nullptr || block_ >= storage_->blocks_.size();
  }
  bool operator==(const generic_blocked_iterator& other) const noexcept {
    return storage_ == other.storage_ && block_ == other.block_ && item_ == other.item_;
  }

 private:
  size_type items_in_block(size_type block) const noexcept;
  void step() noexcept;

  const detail::GenericArenaStorage* storage_ = nullptr;
  size_type index_ = 0;
  size_type item_ = 0;
  size_type block_ = 0;
  size_type block_items_ = 0;
  size_type items_per_block_ = 0;
  size_type last_block_items_ = 0;
};

}  // namespace norvex

template <>
struct fmt::formatter<norvex::BlockPosition> : norvex::detail::RecordFormatterBase<norvex::BlockPosition> {
  static void fields(norvex::detail::RecordFormatter& out, const norvex::BlockPosition& value) {
    out.field("{}", "block", value.block);
    out.field("{}", "item", value.item);
  }
};
