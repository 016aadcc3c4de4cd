#pragma once

// StableVector: an append-only sequence whose elements never move, grown in fixed chunks that
// all come from one memory resource.

#include <algorithm>
#include <boost/container/static_vector.hpp>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <new>
#include <utility>
#include <vector>

#include "core/contract.hpp"

namespace norvex {

// Elements are appended into chunks of `N` and a chunk is never relocated, so a reference to
// an element stays valid until `clear` or destruction. Single elements are never removed;
// owners that reuse slots keep free lists of their own. Every byte, the chunk table and the
// chunks alike, comes from the resource given at construction, which must outlive the
// container. Not safe for concurrent use.
template <class T, std::size_t N>
class StableVector {
  static_assert(N > 0);

 public:
  using value_type = T;
  // A chunk counts its own constructed elements; every chunk but the last is full.
  using Chunk = boost::container::static_vector<T, N>;

  explicit StableVector(std::pmr::memory_resource* resource) noexcept : chunks_(resource) {}
  StableVector(const StableVector&) = delete;
  StableVector& operator=(const StableVector&) = delete;
  ~StableVector() { clear(); }

  std::pmr::memory_resource* resource() const noexcept { return chunks_.get_allocator().resource(); }

  std::size_t size() const noexcept {
    return chunks_.empty() ? 0 : (chunks_.size() - 1) * N + chunks_.back()->size();
  }
  bool empty() const noexcept { return chunks_.empty() || chunks_.front()->empty(); }

  T& operator[](std::size_t index) noexcept {
    NORVEX_PRECONDITION(index < size());
    return (*chunks_[index / N])[index % N];
  }
  const T& operator[](std::size_t index) const noexcept {
    NORVEX_PRECONDITION(index < size());
    return (*chunks_[index / N])[index % N];
  }

  // Constructs the element at index `size()`. On any failure (a chunk, the growth of the
  // chunk table, the element's constructor) the container is left as it was.
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (!chunks_.empty() && chunks_.back()->size() < N) {
      return chunks_.back()->emplace_back(std::forward<Args>(args)...);
    }
    Chunk* chunk = new_chunk();
    try {
      if (chunks_.size() == chunks_.capacity()) {
        chunks_.reserve(std::max(chunks_.capacity() + chunks_.capacity() / 2, chunks_.size() + 1));
      }
      chunks_.push_back(chunk);
    } catch (...) {
      delete_chunk(chunk);
      throw;
    }
    try {
      return chunk->emplace_back(std::forward<Args>(args)...);
    } catch (...) {
      chunks_.pop_back();
      delete_chunk(chunk);
      throw;
    }
  }

  // Destroys every element in index order and gives every chunk back. The chunk table keeps
  // its capacity, so refilling does not grow it again until it passes its earlier length.
  void clear() noexcept {
    if (!empty()) {
      for (Chunk*& slot : chunks_) {
        delete_chunk(std::exchange(slot, nullptr));
      }
    }
    chunks_.clear();
  }

  std::size_t chunk_count() const noexcept { return chunks_.size(); }
  // Chunks the table holds before it must grow: owners size side tables by it so that they
  // never allocate while the container stays within that bound.
  std::size_t chunk_table_capacity() const noexcept { return chunks_.capacity(); }

 private:
  Chunk* new_chunk() {
    void* memory = resource()->allocate(sizeof(Chunk), alignof(Chunk));
    return ::new (memory) Chunk();
  }

  void delete_chunk(Chunk* chunk) noexcept {
    if (chunk == nullptr) {
      return;
    }
    // static_vector destroys its elements first to last.
    std::destroy_at(chunk);
    resource()->deallocate(chunk, sizeof(Chunk), alignof(Chunk));
  }

  std::pmr::vector<Chunk*> chunks_;
};

}  // namespace norvex
