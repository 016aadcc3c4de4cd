#include "core/arena.hpp"

#include <algorithm>
#include <bit>
#include <iterator>

namespace norvex::detail {

GenericArenaStorage::GenericArenaStorage(std::pmr::memory_resource* resource)
    : blocks_(resource),
      sorted_blocks_(resource),
      free_items_(std::pmr::polymorphic_allocator<std::uint32_t>(resource)) {}

BlockPosition GenericArenaStorage::emplace_slot(size_type items_per_block, std::size_t item_size,
                                                std::size_t alignment) {
  if (!blocks_.empty() && count_ < items_per_block) {
    return {static_cast<size_type>(blocks_.size() - 1), count_++};
  }
  auto* resource = this->resource();
  const std::size_t block_bytes = std::size_t{items_per_block} * item_size;
  void* block = resource->allocate(block_bytes, alignment);
  const auto base = reinterpret_cast<std::uintptr_t>(block);
  const auto by_base = [](const std::pair<std::uintptr_t, size_type>& entry, std::uintptr_t address) {
    return entry.first < address;
  };
  try {
    blocks_.push_back(block);
    sorted_blocks_.insert(std::lower_bound(sorted_blocks_.begin(), sorted_blocks_.end(), base, by_base),
                          {base, static_cast<size_type>(blocks_.size() - 1)});
    const std::size_t total = std::size_t{items_per_block} * blocks_.size();
    // Grow the word storage in powers of two so that its reallocations are amortised.
    const std::size_t wanted_bits = std::bit_ceil(total < 1 ? std::size_t{1} : total);
    if (free_items_.capacity() < wanted_bits) {
      free_items_.reserve(wanted_bits);
    }
    free_items_.resize(total, false);
  } catch (...) {
    const auto entry = std::lower_bound(sorted_blocks_.begin(), sorted_blocks_.end(), base, by_base);
    if (entry != sorted_blocks_.end() && entry->first == base) sorted_blocks_.erase(entry);
    if (blocks_.size() > 0 && blocks_.back() == block) {
      blocks_.pop_back();
    }
    resource->deallocate(block, block_bytes, alignment);
    throw;
  }
  count_ = 1;
  return {static_cast<size_type>(blocks_.size() - 1), 0};
}

GenericArenaStorage::size_type GenericArenaStorage::next_released_after(
    size_type idx, size_type items_per_block) const noexcept {
  const auto next = free_items_.find_next(idx);
  return next != decltype(free_items_)::npos && next < size(items_per_block) ? static_cast<size_type>(next)
                                                                             : npos;
}

std::optional<GenericArenaStorage::size_type> GenericArenaStorage::take_free(size_type items_per_block) {
  if (first_free_ == npos) {
    return std::nullopt;
  }
  const size_type taken = first_free_;
  free_items_.reset(taken);
  first_free_ = next_released_after(taken, items_per_block);
  return taken;
}

std::optional<GenericArenaStorage::size_type> GenericArenaStorage::find_block(
    const void* pointer, std::size_t block_bytes) const noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  // The last block starting at or before the address is the only one that can hold it.
  auto after = std::upper_bound(sorted_blocks_.begin(), sorted_blocks_.end(), address,
                                [](std::uintptr_t value, const std::pair<std::uintptr_t, size_type>& entry) {
                                  return value < entry.first;
                                });
  if (after != sorted_blocks_.begin()) {
    const auto& [base, index] = *std::prev(after);
    if (address - base < block_bytes) return index;
  }
  return std::nullopt;
}

GenericArenaStorage::size_type GenericArenaStorage::assert_idx(std::optional<size_type> idx) {
  NORVEX_PRECONDITION(idx.has_value(), "Cannot release item not from this arena");
  return *idx;
}

void GenericArenaStorage::vrelease(size_type idx) {
  NORVEX_PRECONDITION(idx < free_items_.size(), "Index {} is out of bounds for size {}", idx,
                      free_items_.size());
  NORVEX_PRECONDITION(!free_items_.test(idx), "Double release");
  if (first_free_ == npos || idx < first_free_) {
    first_free_ = idx;
  }
  free_items_.set(idx);
}

void GenericArenaStorage::claim(size_type idx, size_type items_per_block) noexcept {
  if (idx < free_items_.size() && free_items_.test(idx)) {
    free_items_.reset(idx);
    if (idx == first_free_) {
      first_free_ = next_released_after(idx, items_per_block);
    }
  }
}

void GenericArenaStorage::release_all(size_type items_per_block) noexcept {
  const size_type total = size(items_per_block);
  for (size_type i = 0; i < total; ++i) {
    free_items_.set(i);
  }
  first_free_ = blocks_.empty() ? npos : 0;
}

generic_blocked_iterator GenericArenaStorage::items(size_type items_per_block) const noexcept {
  return generic_blocked_iterator(this, items_per_block);
}

}  // namespace norvex::detail

namespace norvex {

generic_blocked_iterator::generic_blocked_iterator(const detail::GenericArenaStorage* storage,
                                                   size_type items_per_block) noexcept
    : storage_(storage),
      items_per_block_(items_per_block),
      last_block_items_(storage->last_block_count(items_per_block)) {
  const auto block_count = static_cast<size_type>(storage_->blocks_.size());
  block_items_ = items_in_block(0);
  if (block_count == 0) {
    return;
  }
  if (!storage_->free_items_.test(0)) {
    return;
  }
  // Skip the run of released slots at the start.
  const size_type total = storage_->size(items_per_block);
  size_type first_in_use = 1;
  while (first_in_use < total && storage_->free_items_.test(first_in_use)) {
    ++first_in_use;
  }
  if (first_in_use >= total) {
    block_ = block_count;
    return;
  }
  index_ = first_in_use;
  block_ = first_in_use / items_per_block_;
  item_ = first_in_use % items_per_block_;
  block_items_ = items_in_block(block_);
}

generic_blocked_iterator::size_type generic_blocked_iterator::items_in_block(size_type block) const noexcept {
  const auto block_count = storage_->blocks_.size();
  if (block_count == 0) {
    return 0;
  }
  return block + 1 == block_count ? last_block_items_ : items_per_block_;
}

gsl::not_null<void*> generic_blocked_iterator::block() const {
  NORVEX_POSTCONDITION(*this != std::default_sentinel, "Exhausted iterator");
  return gsl::not_null<void*>(storage_->blocks_[block_]);
}

void generic_blocked_iterator::step() noexcept {
  ++index_;
  ++item_;
  if (item_ >= block_items_) {
    item_ = 0;
    ++block_;
    if (block_ >= storage_->blocks_.size()) {
      return;
    }
    block_items_ = items_in_block(block_);
  }
}

generic_blocked_iterator& generic_blocked_iterator::operator++() noexcept {
  if (*this == std::default_sentinel) {
    return *this;
  }
  step();
  while (*this != std::default_sentinel && storage_->is_released(index_)) {
    step();
  }
  return *this;
}

}  // namespace norvex
