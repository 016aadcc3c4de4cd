#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "core/contract.hpp"

namespace norvex {

template <class T>
class TLCache;
template <class T>
class Borrowed;

namespace detail {

// The calling thread's operating-system identifier.
std::uint32_t current_thread_id() noexcept;

// `ref_count` holds the number of handles in its low bits; the top bit marks an item whose
// owner thread has ended while handles were still out, so that the last handle destroys it.
inline constexpr std::uint64_t orphan_bit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t handle_mask = orphan_bit - 1;

template <class T>
struct BorrowableGroup;

// The links of a cache's circular list; the cache's anchor is a bare link.
struct CacheLink {
  CacheLink* next = nullptr;
  CacheLink* previous = nullptr;
};

// Types that must be emptied when a walk gives them back opt in with
// `void reset_for_reuse()`; the others keep their state for the next user.
template <class T>
concept ResetForReuse = requires(T& value) {
  value.reset_for_reuse();
};

}  // namespace detail

// One cached object of a thread's cache.
template <class T>
class Borrowable : private detail::CacheLink {
 public:
  T& value() noexcept { return value_; }
  std::uint64_t handles() const noexcept {
    return ref_count.load(std::memory_order_acquire) & detail::handle_mask;
  }
  std::uint32_t owner() const noexcept { return owner_; }

 private:
  friend class TLCache<T>;
  friend class Borrowed<T>;

  Borrowable(detail::BorrowableGroup<T>* group, std::uint32_t owner) : owner_(owner), group_(group) {}

  T value_{};
  std::atomic<std::uint64_t> ref_count{0};
  std::uint32_t owner_;
  detail::BorrowableGroup<T>* group_;
};

namespace detail {

// A group of item slots of a cache's pool. Items never move; a group that holds items whose
// thread has ended lives until the last of them is destroyed.
template <class T>
struct BorrowableGroup {
  explicit BorrowableGroup(std::size_t capacity)
      : capacity(capacity),
        slots(static_cast<Slot*>(::operator new(capacity * sizeof(Slot), std::align_val_t(alignof(Slot))))),
        used(new bool[capacity]()) {}
  ~BorrowableGroup() {
    ::operator delete(slots, std::align_val_t(alignof(Slot)));
    delete[] used;
  }

  struct alignas(Borrowable<T>) Slot {
    std::byte storage[sizeof(Borrowable<T>)];
  };

  Borrowable<T>* item(std::size_t i) noexcept {
    return std::launder(reinterpret_cast<Borrowable<T>*>(slots[i].storage));
  }

  std::size_t capacity;
  std::size_t live = 0;
  Slot* slots;
  bool* used;
  BorrowableGroup* next = nullptr;
  // Items left to the handles that outlived their thread.
  std::atomic<std::size_t> orphans{0};
};

}  // namespace detail

// Per-thread cache of scratch objects: a walk borrows an object of its thread's cache and
// gives it back when the last handle ends; the object keeps its grown buffers for the next
// walk on that thread. Borrowing takes no lock: only the owner thread touches its cache.
template <class T>
class TLCache {
 public:
  static constexpr std::size_t kept_items = 5;
  static constexpr std::size_t first_group = 8;
  static constexpr std::size_t largest_group = 2048;

  static Borrowed<T> borrow();

  // Called on the owner thread when the last handle to one of its items has gone.
  static void release(Borrowable<T>& item);

  // Items of the calling thread's cache (for inspection).
  static std::size_t item_count() noexcept { return local().count_; }

  TLCache(const TLCache&) = delete;
  TLCache& operator=(const TLCache&) = delete;

 private:
  friend class Borrowed<T>;
  using Group = detail::BorrowableGroup<T>;

  TLCache() noexcept { anchor_.next = anchor_.previous = &anchor_; }
  ~TLCache();

  static TLCache& local() noexcept {
    thread_local TLCache cache;
    return cache;
  }

  static detail::CacheLink& link(Borrowable<T>& item) noexcept { return item; }
  static Borrowable<T>& item_of(detail::CacheLink* link) noexcept {
    return static_cast<Borrowable<T>&>(*link);
  }

  Borrowable<T>* make_item();
  void erase(Borrowable<T>& item) noexcept;
  void trim() noexcept;
  static void destroy_orphan(Borrowable<T>& item) noexcept;

  detail::CacheLink anchor_;
  Group* groups_ = nullptr;
  std::size_t count_ = 0;
  bool alive_ = true;
};

// A handle on a borrowed object. Copies count; the last handle gives the object back.
template <class T>
class Borrowed {
 public:
  Borrowed() noexcept = default;
  Borrowed(const Borrowed& other) noexcept : ptr_(other.ptr_) {
    if (ptr_ != nullptr) {
      ptr_->ref_count.fetch_add(1, std::memory_order_relaxed);
    }
  }
  Borrowed(Borrowed&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  Borrowed& operator=(Borrowed other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~Borrowed() { reset(); }

  T* operator->() const noexcept {
    NORVEX_POSTCONDITION(ptr_ != nullptr);
    return &ptr_->value_;
  }
  T& operator*() const noexcept { return *operator->(); }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }
  T* get() const noexcept { return ptr_ != nullptr ? &ptr_->value_ : nullptr; }

  void reset() noexcept;

 private:
  friend class TLCache<T>;
  explicit Borrowed(Borrowable<T>* item) noexcept : ptr_(item) {}

  Borrowable<T>* ptr_ = nullptr;
};

template <class T>
Borrowed<T> TLCache<T>::borrow() {
  auto& cache = local();
  Borrowable<T>* found = nullptr;
  for (auto* at = cache.anchor_.next; at != &cache.anchor_; at = at->next) {
    auto& item = item_of(at);
    if ((item.ref_count.load(std::memory_order_acquire) & detail::handle_mask) == 0) {
      found = &item;
      break;
    }
  }
  if (found == nullptr) {
    found = cache.make_item();
  }
  found->ref_count.fetch_add(1, std::memory_order_relaxed);
  return Borrowed<T>(found);
}

template <class T>
Borrowable<T>* TLCache<T>::make_item() {
  Group* group = groups_;
  Group* last = nullptr;
  while (group != nullptr && group->live == group->capacity) {
    last = group;
    group = group->next;
  }
  if (group == nullptr) {
    for (; last != nullptr && last->next != nullptr; last = last->next) {
    }
    const std::size_t size = count_ == 0 ? first_group : (count_ < largest_group ? count_ : largest_group);
    group = new Group(size);
    (last != nullptr ? last->next : groups_) = group;
  }
  std::size_t slot = 0;
  while (group->used[slot]) {
    ++slot;
  }
  auto* item = ::new (static_cast<void*>(group->slots[slot].storage))
      Borrowable<T>(group, detail::current_thread_id());
  group->used[slot] = true;
  ++group->live;
  detail::CacheLink& links = link(*item);
  links.previous = anchor_.previous;
  links.next = &anchor_;
  anchor_.previous->next = &links;
  anchor_.previous = &links;
  ++count_;
  return item;
}

template <class T>
void TLCache<T>::erase(Borrowable<T>& item) noexcept {
  detail::CacheLink& links = link(item);
  links.previous->next = links.next;
  links.next->previous = links.previous;
  Group* group = item.group_;
  const auto slot = static_cast<std::size_t>(reinterpret_cast<typename Group::Slot*>(&item) - group->slots);
  item.~Borrowable<T>();
  group->used[slot] = false;
  --group->live;
  --count_;
  // An emptied group is freed unless it is a full-sized group or the last one.
  if (group->live == 0 && group->capacity != largest_group && group->next != nullptr) {
    Group** link = &groups_;
    while (*link != group) {
      link = &(*link)->next;
    }
    *link = group->next;
    delete group;
  }
}

template <class T>
void TLCache<T>::trim() noexcept {
  if (count_ <= kept_items) {
    return;
  }
  std::size_t seen = 0;
  for (Group* group = groups_; group != nullptr;) {
    Group* next = group->next;
    for (std::size_t slot = 0; slot < group->capacity; ++slot) {
      if (!group->used[slot]) {
        continue;
      }
      auto* item = group->item(slot);
      if (++seen > kept_items &&
          (item->ref_count.load(std::memory_order_acquire) & detail::handle_mask) == 0) {
        // `erase` may free this group once it is empty, so leave it at once.
        const bool last_in_group = group->live == 1;
        erase(*item);
        if (last_in_group) {
          break;
        }
      }
    }
    group = next;
  }
}

template <class T>
void TLCache<T>::release(Borrowable<T>& item) {
  NORVEX_PRECONDITION(item.ref_count == 0);
  auto& cache = local();
  if (item.owner_ != detail::current_thread_id() || !cache.alive_) {
    return;
  }
  if (cache.count_ >= kept_items + 1) {
    cache.trim();
  }
}

template <class T>
void TLCache<T>::destroy_orphan(Borrowable<T>& item) noexcept {
  Group* group = item.group_;
  item.~Borrowable<T>();
  if (group->orphans.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete group;
  }
}

// At the end of the thread, idle items are destroyed. Items that handles on other threads
// still hold are left to the last of those handles, which destroys them; their groups stay
// until then.
template <class T>
TLCache<T>::~TLCache() {
  alive_ = false;
  for (Group* group = groups_; group != nullptr;) {
    Group* next = group->next;
    std::size_t orphans = 0;
    for (std::size_t slot = 0; slot < group->capacity; ++slot) {
      if (!group->used[slot]) {
        continue;
      }
      auto* item = group->item(slot);
      std::uint64_t count = item->ref_count.load(std::memory_order_acquire);
      for (;;) {
        if ((count & detail::handle_mask) == 0) {
          item->~Borrowable<T>();
          break;
        }
        if (item->ref_count.compare_exchange_weak(count, count | detail::orphan_bit,
                                                  std::memory_order_acq_rel)) {
          ++orphans;
          break;
        }
      }
    }
    // Last handles on other threads may already have destroyed some of the orphans and
    // counted them down from 0 (wrapping); whoever brings the count to 0 frees the group.
    if (orphans == 0 || group->orphans.fetch_add(orphans, std::memory_order_acq_rel) + orphans == 0) {
      delete group;
    }
    group = next;
  }
  groups_ = nullptr;
  count_ = 0;
}

template <class T>
void Borrowed<T>::reset() noexcept {
  Borrowable<T>* item = std::exchange(ptr_, nullptr);
  if (item == nullptr) {
    return;
  }
  // The owner is read before the count falls: once it reaches 0 the owner thread may reuse
  // or destroy the item, so nothing here touches it afterwards.
  const bool on_owner = item->owner_ == detail::current_thread_id();
  std::uint64_t count = item->ref_count.load(std::memory_order_acquire);
  for (;;) {
    if ((count & detail::handle_mask) == 1) {
      // The last handle: no other thread can take the item while the count is 1, so it is
      // emptied before it becomes free.
      if constexpr (detail::ResetForReuse<T>) {
        item->value_.reset_for_reuse();
      }
      count = item->ref_count.fetch_sub(1, std::memory_order_acq_rel);
      if ((count & detail::orphan_bit) != 0) {
        TLCache<T>::destroy_orphan(*item);
      } else if (on_owner) {
        TLCache<T>::release(*item);
      }
      return;
    }
    if (item->ref_count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
      return;
    }
  }
}

}  // namespace norvex
