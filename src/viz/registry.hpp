#pragma once
// The entity-component registry of the visualisation graph: an entity storage that hands out and
// recycles ids, typed component storages (sparse sets with swap-and-pop removal and paged payloads)
// with construction and destruction signals, and the registry that owns them, one per id type.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ranges>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/contract.hpp"
#include "viz/detail/sparse_index.hpp"
#include "viz/entity.hpp"

namespace norvex::viz {

template <GraphEntity E>
class Registry;

namespace detail {
// A small number per component type, so that a registry finds a storage by indexing, not hashing.
std::size_t next_storage_type_index() noexcept;

template <class T>
std::size_t storage_type_index() noexcept {
  static const std::size_t index = next_storage_type_index();
  return index;
}

// The ids of a packed array in iteration order: from the last position to the first.
template <GraphEntity E>
auto back_to_front(const E* first, std::size_t count) {
  return std::span<const E>(first, count) | std::views::reverse;
}
}  // namespace detail

// Callbacks that a storage calls with its registry and the entity concerned: after a component was
// attached (construction) and before one is removed (destruction). Listeners run synchronously and
// must not connect or disconnect listeners of the same signal while it is published.
template <GraphEntity E>
class StorageSignal {
 public:
  using Callback = void (*)(void* context, Registry<E>& registry, E entity);

  void connect(Callback callback, void* context) { slots_.push_back({callback, context}); }
  void disconnect(void* context) noexcept {
    std::erase_if(slots_, [context](const Slot& slot) { return slot.context == context; });
  }
  void publish(Registry<E>& registry, E entity) const {
    for (const Slot& slot : slots_) {
      slot.callback(slot.context, registry, entity);
    }
  }
  bool empty() const noexcept { return slots_.empty(); }

 private:
  struct Slot {
    Callback callback;
    void* context;
  };
  std::vector<Slot> slots_;
};

// The ids of one registry. Live ids fill the packed positions [0, alive()); released ids follow,
// each already carrying the version of its next use, and creation takes them back from the front of
// that tail before it makes new indices. Releasing swaps an id to the end of the live range, so the
// last released id is the first reused.
template <GraphEntity E>
class EntityStorage {
 public:
  using Traits = EntityTraits;

  EntityStorage() = default;
  EntityStorage(const EntityStorage&) = delete;
  EntityStorage& operator=(const EntityStorage&) = delete;

  // Throws std::length_error when every index that an id can hold is in use.
  E create() {
    if (live_ < index_.size()) {
      return index_.at(live_++);
    }
    if (next_index_ >= Traits::index_mask) {
      throw std::length_error("visualisation graph: no free entity index left");
    }
    const E fresh = Traits::combine<E>(next_index_, 0);
    index_.push_back(fresh);
    ++next_index_;
    ++live_;
    return fresh;
  }

  void release(E e) noexcept {
    NORVEX_PRECONDITION(valid(e));
    const std::size_t position = index_.index(e);
    index_.set_version(position, Traits::next_version(e));
    index_.swap_positions(position, --live_);
  }

  bool valid(E e) const noexcept { return index_.contains(e) && index_.index(e) < live_; }

  // The number of live ids.
  std::size_t alive() const noexcept { return live_; }
  // Live and released ids together.
  std::size_t size() const noexcept { return index_.size(); }
  const E* data() const noexcept { return index_.data(); }
  E at(std::size_t position) const noexcept { return index_.at(position); }
  std::size_t index(E e) const noexcept { return index_.index(e); }
  bool contains(E e) const noexcept { return index_.contains(e); }

  // The live ids in iteration order.
  auto each() const { return detail::back_to_front(index_.data(), live_); }

  // Exchanges the positions of two live ids.
  void swap_elements(E a, E b) noexcept {
    NORVEX_PRECONDITION(valid(a) && valid(b));
    index_.swap_positions(index_.index(a), index_.index(b));
  }

  // Sorts the positions [0, count) so that iterating them yields the ids in `compare` order (the
  // last of those positions first). The sort is the standard library's unstable sort.
  template <class Compare>
  void sort_n(std::size_t count, Compare compare) {
    NORVEX_PRECONDITION(count <= live_);
    auto& packed = index_.packed();
    const auto first = packed.begin();
    std::sort(std::make_reverse_iterator(first + static_cast<std::ptrdiff_t>(count)),
              std::make_reverse_iterator(first), std::move(compare));
    index_.reindex(0, count);
  }

 private:
  detail::SparseIndex<E> index_;
  std::size_t live_ = 0;
  std::uint32_t next_index_ = 0;
};

// What a registry needs of a storage without knowing its component type.
template <GraphEntity E>
class BasicStorage {
 public:
  BasicStorage(const BasicStorage&) = delete;
  BasicStorage& operator=(const BasicStorage&) = delete;
  virtual ~BasicStorage() = default;

  bool contains(E e) const noexcept { return index_.contains(e); }
  std::size_t index(E e) const noexcept { return index_.index(e); }
  std::size_t size() const noexcept { return index_.size(); }
  bool empty() const noexcept { return index_.empty(); }
  const E* data() const noexcept { return index_.data(); }
  E at(std::size_t position) const noexcept { return index_.at(position); }
  // The entities that hold a component, in iteration order.
  auto each() const { return detail::back_to_front(index_.data(), index_.size()); }

  StorageSignal<E>& on_construct() noexcept { return on_construct_; }
  StorageSignal<E>& on_destroy() noexcept { return on_destroy_; }

  // Publishes the destruction signal, then removes the component; false when `e` had none.
  virtual bool remove(E e) = 0;
  // Publishes the destruction signal for every entity in iteration order, then removes all.
  virtual void clear() = 0;
  // Exchanges the positions of two entities' components.
  virtual void swap_elements(E a, E b) noexcept = 0;

 protected:
  explicit BasicStorage(Registry<E>& owner) noexcept : owner_(&owner) {}

  Registry<E>& owner() const noexcept { return *owner_; }

  detail::SparseIndex<E> index_;
  StorageSignal<E> on_construct_;
  StorageSignal<E> on_destroy_;

 private:
  Registry<E>* owner_;
};

// The components of type T of one registry. The payloads sit in pages of a fixed size, so attaching a
// component never moves the others; removal moves the last payload into the freed place.
template <GraphEntity E, class T>
class Storage final : public BasicStorage<E> {
 public:
  using value_type = T;
  static constexpr std::size_t page_size = 1024;

  explicit Storage(Registry<E>& owner) noexcept : BasicStorage<E>(owner) {}
  ~Storage() override {
    destroy_payloads();
    PageAllocator allocator;
    for (T* page : pages_) {
      std::allocator_traits<PageAllocator>::deallocate(allocator, page, page_size);
    }
  }

  T& get(E e) noexcept { return *slot(this->index_.index(e)); }
  const T& get(E e) const noexcept { return *slot(this->index_.index(e)); }
  T* try_get(E e) noexcept { return this->index_.contains(e) ? slot(this->index_.index(e)) : nullptr; }
  const T* try_get(E e) const noexcept {
    return this->index_.contains(e) ? slot(this->index_.index(e)) : nullptr;
  }
  // The payload at a packed position.
  T& at_position(std::size_t position) noexcept { return *slot(position); }
  const T& at_position(std::size_t position) const noexcept { return *slot(position); }

  // Attaches a component to an entity that has none and publishes the construction signal. A
  // listener may move the payload (a group does), so the result is looked up afterwards.
  template <class... Args>
  T& emplace(E e, Args&&... args) {
    NORVEX_PRECONDITION(!this->index_.contains(e));
    const std::size_t position = this->index_.size();
    if (position / page_size == pages_.size()) {
      PageAllocator allocator;
      pages_.reserve(pages_.size() + 1);
      pages_.push_back(std::allocator_traits<PageAllocator>::allocate(allocator, page_size));
    }
    T* payload = slot(position);
    if constexpr (std::is_aggregate_v<T>) {
      ::new (static_cast<void*>(payload)) T{std::forward<Args>(args)...};
    } else {
      ::new (static_cast<void*>(payload)) T(std::forward<Args>(args)...);
    }
    try {
      this->index_.push_back(e);
    } catch (...) {
      std::destroy_at(payload);
      throw;
    }
    this->on_construct_.publish(this->owner(), e);
    return get(e);
  }

  bool remove(E e) override {
    if (!this->index_.contains(e)) {
      return false;
    }
    this->on_destroy_.publish(this->owner(), e);
    pop_at(this->index_.index(e));
    return true;
  }

  void clear() override {
    if (!this->on_destroy_.empty()) {
      // A listener may rearrange the storage; each step reads the position it has reached.
      for (std::size_t position = this->index_.size(); position > 0; --position) {
        this->on_destroy_.publish(this->owner(), this->index_.at(position - 1));
      }
    }
    destroy_payloads();
    this->index_.clear();
  }

  void swap_elements(E a, E b) noexcept override {
    const std::size_t pa = this->index_.index(a);
    const std::size_t pb = this->index_.index(b);
    if (pa == pb) {
      return;
    }
    if constexpr (std::is_nothrow_move_constructible_v<T>) {
      // Each payload keeps its own allocator: polymorphic containers move their buffers with it.
      T held(std::move(*slot(pa)));
      relocate(slot(pa), slot(pb));
      std::destroy_at(slot(pb));
      std::construct_at(slot(pb), std::move(held));
    } else {
      using std::swap;
      swap(*slot(pa), *slot(pb));
    }
    this->index_.swap_positions(pa, pb);
  }

 private:
  using PageAllocator = typename std::allocator_traits<Allocator>::template rebind_alloc<T>;

  T* slot(std::size_t position) const noexcept { return pages_[position / page_size] + position % page_size; }

  // Replaces the payload at `to` by the one at `from`, leaving `from` moved-from but alive.
  static void relocate(T* to, T* from) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if constexpr (std::is_nothrow_move_constructible_v<T>) {
      std::destroy_at(to);
      std::construct_at(to, std::move(*from));
    } else {
      *to = std::move(*from);
    }
  }

  void pop_at(std::size_t position) {
    const std::size_t last = this->index_.size() - 1;
    // The removed payload is destroyed last, once the storage is consistent again, so that its
    // destructor may use the storage.
    T removed(std::move(*slot(position)));
    if (position != last) {
      relocate(slot(position), slot(last));
      this->index_.swap_positions(position, last);
    }
    std::destroy_at(slot(last));
    this->index_.pop_back();
  }

  void destroy_payloads() noexcept {
    for (std::size_t position = 0; position < this->index_.size(); ++position) {
      std::destroy_at(slot(position));
    }
  }

  std::vector<T*, typename std::allocator_traits<Allocator>::template rebind_alloc<T*>> pages_;
};

// The ids of one kind and their components. Storages are made on first use and stay until the
// registry goes, so a pointer to one stays valid as long as the registry.
template <GraphEntity E>
class Registry {
 public:
  Registry() = default;
  // Storages and their listeners point at the registry.
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry() {
    while (!storages_.empty()) {
      storages_.pop_back();
    }
  }

  E create() { return entities_.create(); }

  // Removes every component of `e`, from the last made storage to the first, then releases `e`.
  void destroy(E e) {
    NORVEX_PRECONDITION(entities_.valid(e));
    for (auto it = storages_.rbegin(); it != storages_.rend(); ++it) {
      (*it)->remove(e);
    }
    entities_.release(e);
  }

  bool valid(E e) const noexcept { return entities_.valid(e); }

  // Clears every storage, from the last made to the first, then releases every live id in iteration
  // order. Storages and their listeners stay.
  void clear() {
    for (auto it = storages_.rbegin(); it != storages_.rend(); ++it) {
      (*it)->clear();
    }
    for (std::size_t position = entities_.alive(); position > 0; --position) {
      entities_.release(entities_.at(position - 1));
    }
  }

  EntityStorage<E>& entities() noexcept { return entities_; }
  const EntityStorage<E>& entities() const noexcept { return entities_; }

  // The storage of T, made when missing.
  template <class T>
  Storage<E, T>& storage() {
    const std::size_t type = detail::storage_type_index<T>();
    if (type >= by_type_.size()) {
      by_type_.resize(type + 1, nullptr);
    }
    if (by_type_[type] == nullptr) {
      storages_.reserve(storages_.size() + 1);
      storages_.push_back(std::make_unique<Storage<E, T>>(*this));
      by_type_[type] = storages_.back().get();
    }
    return static_cast<Storage<E, T>&>(*by_type_[type]);
  }
  // The storage of T, or null when none was made.
  template <class T>
  const Storage<E, T>* storage() const noexcept {
    const std::size_t type = detail::storage_type_index<T>();
    return type < by_type_.size() ? static_cast<const Storage<E, T>*>(by_type_[type]) : nullptr;
  }

  template <class T, class... Args>
  T& emplace(E e, Args&&... args) {
    NORVEX_PRECONDITION(valid(e));
    return storage<T>().emplace(e, std::forward<Args>(args)...);
  }
  template <class T, class... Args>
  T& get_or_emplace(E e, Args&&... args) {
    auto& pool = storage<T>();
    if (T* existing = pool.try_get(e)) {
      return *existing;
    }
    NORVEX_PRECONDITION(valid(e));
    return pool.emplace(e, std::forward<Args>(args)...);
  }
  template <class T>
  T& get(E e) noexcept {
    return const_cast<T&>(std::as_const(*this).template get<T>(e));
  }
  template <class T>
  const T& get(E e) const noexcept {
    const Storage<E, T>* pool = storage<T>();
    NORVEX_PRECONDITION(pool != nullptr && pool->contains(e));
    return pool->get(e);
  }
  template <class T>
  T* try_get(E e) noexcept {
    return const_cast<T*>(std::as_const(*this).template try_get<T>(e));
  }
  template <class T>
  const T* try_get(E e) const noexcept {
    const Storage<E, T>* pool = storage<T>();
    return pool != nullptr ? pool->try_get(e) : nullptr;
  }
  template <class... T>
  bool all_of(E e) const noexcept {
    return (... && (storage<T>() != nullptr && storage<T>()->contains(e)));
  }
  // Removes the component T of `e`; 1 when there was one, else 0.
  template <class T>
  std::size_t remove(E e) {
    const std::size_t type = detail::storage_type_index<T>();
    return type < by_type_.size() && by_type_[type] != nullptr && by_type_[type]->remove(e) ? 1 : 0;
  }

 private:
  EntityStorage<E> entities_;
  // In the order the storages were made: clearing and destruction go from the last to the first.
  std::vector<std::unique_ptr<BasicStorage<E>>> storages_;
  std::vector<BasicStorage<E>*> by_type_;
};

}  // namespace norvex::viz
