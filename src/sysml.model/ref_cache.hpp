#pragma once
// RefCache: a scoped set of element addresses already seen, borrowed from the calling thread's cache
// for one walk over the model. Entries are recorded in nested frames: leaving a frame forgets exactly
// the entries recorded in it. Inheritance walks keep one frame per level, so that a member met again
// on the current path is skipped; chain walks use no frame and stop at the first repeated element.

#include <boost/unordered/unordered_flat_set.hpp>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "core/tl_cache.hpp"

namespace norvex {

class RefCache {
 public:
  struct CacheImpl {
    CacheImpl();
    CacheImpl(const CacheImpl&) = delete;
    CacheImpl& operator=(const CacheImpl&) = delete;

    // A reused object always starts empty; the containers keep their capacity.
    void reset_for_reuse() noexcept;

    std::pmr::unsynchronized_pool_resource resource;
    boost::unordered_flat_set<std::uint64_t, boost::hash<std::uint64_t>, std::equal_to<>,
                              std::pmr::polymorphic_allocator<std::uint64_t>>
        visited;
    // Recorded entries in recording order; a 0 starts each frame.
    std::pmr::vector<std::uint64_t> stack;
    std::uint64_t depth = 0;
  };

  // A null handle: every operation accepts it and does nothing (or answers false / 0).
  RefCache() noexcept = default;
  RefCache(const RefCache& other) noexcept = default;
  RefCache(RefCache&& other) noexcept = default;
  RefCache& operator=(const RefCache& other) noexcept;
  RefCache& operator=(RefCache&& other) noexcept;
  // Leaves the current frame of the object, then gives up this handle's reference.
  ~RefCache();

  static RefCache borrow();
  // A handle on the same object with one more frame entered.
  static RefCache frame(RefCache cache);

  void enter(std::uint64_t count = 1);
  void leave(std::uint64_t count = 1) noexcept;
  void set_depth(std::uint64_t target);
  std::uint64_t depth() const noexcept { return handle_ ? handle_->depth : 0; }

  // Records the element in the current frame; false for 0, a null handle or an element already recorded
  // in an open frame.
  bool try_visit(std::uint64_t element);
  bool try_visit(const void* element) { return try_visit(reinterpret_cast<std::uint64_t>(element)); }
  bool contains(std::uint64_t element) const noexcept;
  bool contains(const void* element) const noexcept {
    return contains(reinterpret_cast<std::uint64_t>(element));
  }
  void clear() noexcept;
  // Another object of this thread's cache holding the same entries and frames.
  RefCache clone() const;

  explicit operator bool() const noexcept { return static_cast<bool>(handle_); }
  const CacheImpl* get() const noexcept { return handle_.get(); }

 private:
  explicit RefCache(Borrowed<CacheImpl> handle) noexcept : handle_(std::move(handle)) {}
  void leave_one() noexcept;

  Borrowed<CacheImpl> handle_;
};

}  // namespace norvex
