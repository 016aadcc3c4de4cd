#pragma once
// ConcurrentFlatMap and ConcurrentFlatSet: a hash map and a hash set that any number of threads may use
// at once, with the visitation interface of Boost's `concurrent_flat_map` and `concurrent_flat_set`
// (same names, same meaning), built on `boost::unordered_flat_map` / `boost::unordered_flat_set`
// shards, each under its own `std::shared_mutex`.
//
// Elements are never handed out by reference or iterator: a caller reaches an element only inside a
// visitor, which runs while the element's shard is locked (shared for the `c` forms and the const
// overloads, exclusive otherwise). A visitor must therefore be short and must never call into the same
// map (the shard lock is not recursive: that deadlocks). Operations on keys of different shards run in
// parallel. `size` is exact only while no other thread changes the map.
//
// `cvisit_all` locks one shard at a time, so a writer may change shards already walked. `cvisit_all_locked`
// holds every shard shared for the whole walk: no exclusive visit, insertion or erasure of any key runs
// meanwhile, which gives the walk one consistent view of the whole table.

#include <array>
#include <boost/container_hash/hash.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/hash.hpp"

namespace norvex {

namespace detail {

// Lookups by a type other than the key type need a transparent hash and key comparison, as in Boost.
template <class K, class Table>
concept lookup_key = std::is_same_v < std::remove_cvref_t<K>,
typename Table::key_type > || (
                                  requires { typename Table::hasher::is_transparent; } &&
                                  requires { typename Table::key_equal::is_transparent; });

// The shards shared by the concurrent map and set: construction, the shard choice, the whole-table
// operations and every operation that reaches an element by its key without inserting it. A visitor
// gets what the table's iterator gives: a mutable pair in a map, a const key in a set.
template <class Table>
class ConcurrentShards {
 public:
  using key_type = typename Table::key_type;
  using value_type = typename Table::value_type;
  using hasher = typename Table::hasher;
  using key_equal = typename Table::key_equal;
  using allocator_type = typename Table::allocator_type;
  using size_type = std::size_t;

  static constexpr std::size_t shard_bits = 4;
  static constexpr std::size_t shard_count = std::size_t{1} << shard_bits;

  ConcurrentShards() : ConcurrentShards(hasher(), key_equal(), allocator_type()) {}
  explicit ConcurrentShards(const allocator_type& allocator)
      : ConcurrentShards(hasher(), key_equal(), allocator) {}
  ConcurrentShards(const hasher& hash, const key_equal& equal,
                   const allocator_type& allocator = allocator_type())
      : hash_(hash), shards_(make_shards(std::make_index_sequence<shard_count>{}, hash, equal, allocator)) {}
  ConcurrentShards(const ConcurrentShards&) = delete;
  ConcurrentShards& operator=(const ConcurrentShards&) = delete;

  hasher hash_function() const { return hash_; }
  key_equal key_eq() const { return shards_[0].table.key_eq(); }
  allocator_type get_allocator() const { return shards_[0].table.get_allocator(); }

  // Visits the element with the key, if any, with its shard held exclusively (`visit`) or shared
  // (`cvisit`); returns the number of elements visited (0 or 1).
  template <class K, class F>
  requires lookup_key<K, Table> size_type visit(const K& key, F&& f) {
    auto& shard = shard_for(key);
    std::unique_lock lock(shard.mutex);
    const auto it = shard.table.find(key);
    if (it == shard.table.end()) return 0;
    std::invoke(f, *it);
    return 1;
  }
  template <class K, class F>
  requires lookup_key<K, Table> size_type cvisit(const K& key, F&& f)
  const {
    const auto& shard = shard_for(key);
    std::shared_lock lock(shard.mutex);
    const auto it = shard.table.find(key);
    if (it == shard.table.end()) return 0;
    std::invoke(f, std::as_const(*it));
    return 1;
  }

  // Visits every element, shard after shard, each held exclusively; returns the number visited.
  template <class F>
  size_type visit_all(F&& f) {
    size_type visited = 0;
    for (auto& shard : shards_) {
      std::unique_lock lock(shard.mutex);
      for (auto& element : shard.table) std::invoke(f, element);
      visited += shard.table.size();
    }
    return visited;
  }

  // Visits every element, shard after shard, each held shared; returns the number of elements visited.
  template <class F>
  size_type cvisit_all(F&& f) const {
    size_type visited = 0;
    for (const auto& shard : shards_) {
      std::shared_lock lock(shard.mutex);
      for (const auto& element : shard.table) std::invoke(f, element);
      visited += shard.table.size();
    }
    return visited;
  }

  // Visits every element with all shards held shared at once, for a consistent view; returns the number
  // of elements visited. Shards are taken in index order, so two such walks never wait for each other.
  template <class F>
  size_type cvisit_all_locked(F&& f) const {
    std::array<std::shared_lock<std::shared_mutex>, shard_count> locks;
    for (std::size_t i = 0; i < shard_count; ++i) locks[i] = std::shared_lock(shards_[i].mutex);
    size_type visited = 0;
    for (const auto& shard : shards_) {
      for (const auto& element : shard.table) std::invoke(f, element);
      visited += shard.table.size();
    }
    return visited;
  }

  // Erases the element with the key; returns the number erased (0 or 1).
  template <class K>
  requires lookup_key<K, Table> size_type erase(const K& key) {
    auto& shard = shard_for(key);
    std::unique_lock lock(shard.mutex);
    const auto it = shard.table.find(key);
    if (it == shard.table.end()) return 0;
    shard.table.erase(it);
    return 1;
  }
  // Erases the element with the key when the predicate, given the element (in a map mutable, so that
  // it can be moved out), returns true.
  template <class K, class F>
  requires lookup_key<K, Table> size_type erase_if(const K& key, F&& f) {
    auto& shard = shard_for(key);
    std::unique_lock lock(shard.mutex);
    const auto it = shard.table.find(key);
    if (it == shard.table.end() || !std::invoke(f, *it)) return 0;
    shard.table.erase(it);
    return 1;
  }
  // Erases every element for which the predicate returns true; returns the number erased.
  template <class F>
  requires std::is_invocable_r_v<bool, F&, std::iter_reference_t<typename Table::iterator>> size_type
  erase_if(F&& f) {
    size_type erased = 0;
    for (auto& shard : shards_) {
      std::unique_lock lock(shard.mutex);
      erased +=
          boost::unordered::erase_if(shard.table, [&](auto& element) { return std::invoke(f, element); });
    }
    return erased;
  }

  template <class K>
  requires lookup_key<K, Table> size_type count(const K& key)
  const {
    const auto& shard = shard_for(key);
    std::shared_lock lock(shard.mutex);
    return shard.table.contains(key) ? 1 : 0;
  }
  template <class K>
  requires lookup_key<K, Table>
  bool contains(const K& key) const { return count(key) != 0; }

  size_type size() const {
    size_type total = 0;
    for (const auto& shard : shards_) {
      std::shared_lock lock(shard.mutex);
      total += shard.table.size();
    }
    return total;
  }
  bool empty() const { return size() == 0; }

  void clear() {
    for (auto& shard : shards_) {
      std::unique_lock lock(shard.mutex);
      shard.table.clear();
    }
  }

  // Spreads the room for `n` elements over the shards.
  void reserve(size_type n) {
    for (auto& shard : shards_) {
      std::unique_lock lock(shard.mutex);
      shard.table.reserve((n + shard_count - 1) / shard_count);
    }
  }

 protected:
  struct alignas(64) Shard {
    Shard(const hasher& hash, const key_equal& equal, const allocator_type& allocator)
        : table(0, hash, equal, allocator) {}
    mutable std::shared_mutex mutex;
    Table table;
  };

  // Only the map and the set are built on the shards.
  ~ConcurrentShards() = default;

  // The shard comes from the top bits of the mixed hash; the shard's own table uses the hash again,
  // mixed its own way, so the two choices stay independent.
  template <class K>
  std::size_t shard_index(const K& key) const {
    return static_cast<std::size_t>(detail::mix_hash64(static_cast<std::uint64_t>(hash_(key))) >>
                                    (64 - shard_bits));
  }
  template <class K>
  Shard& shard_for(const K& key) {
    return shards_[shard_index(key)];
  }
  template <class K>
  const Shard& shard_for(const K& key) const {
    return shards_[shard_index(key)];
  }

 private:
  template <std::size_t... I>
  static std::array<Shard, shard_count> make_shards(std::index_sequence<I...>, const hasher& hash,
                                                    const key_equal& equal, const allocator_type& allocator) {
    return {{(static_cast<void>(I), Shard(hash, equal, allocator))...}};
  }

  hasher hash_;
  std::array<Shard, shard_count> shards_;
};

}  // namespace detail

template <class Key, class T, class Hash = boost::hash<Key>, class Pred = std::equal_to<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class ConcurrentFlatMap
    : public detail::ConcurrentShards<boost::unordered_flat_map<Key, T, Hash, Pred, Allocator>> {
  using map_type = boost::unordered_flat_map<Key, T, Hash, Pred, Allocator>;
  using base = detail::ConcurrentShards<map_type>;
  using base::shard_for;
  using typename base::Shard;

 public:
  using mapped_type = T;
  using typename base::size_type;
  using typename base::value_type;

  using base::base;

  // A const map is visited as `cvisit` visits it.
  using base::visit;
  template <class K, class F>
  requires detail::lookup_key<K, map_type> size_type visit(const K& key, F&& f)
  const { return this->cvisit(key, std::forward<F>(f)); }
  using base::visit_all;
  template <class F>
  size_type visit_all(F&& f) const {
    return this->cvisit_all(std::forward<F>(f));
  }

  // Insertions return true when the element was inserted, false when the key was present.
  template <class... Args>
  bool emplace(Args&&... args) {
    return emplace_or_visit(std::forward<Args>(args)..., [](const value_type&) {});
  }
  bool insert(const value_type& value) { return emplace(value); }
  bool insert(value_type&& value) { return emplace(std::move(value)); }
  template <class K, class... Args>
  bool try_emplace(K&& key, Args&&... args) {
    return try_emplace_or_visit(std::forward<K>(key), std::forward<Args>(args)..., [](const value_type&) {});
  }
  template <class K, class M>
  bool insert_or_assign(K&& key, M&& obj) {
    auto& shard = shard_for(key);
    std::unique_lock lock(shard.mutex);
    return shard.table.insert_or_assign(std::forward<K>(key), std::forward<M>(obj)).second;
  }

  // Inserts the element, or visits the element already present under its key (then the given value
  // is discarded).
  template <class F>
  bool insert_or_visit(const value_type& value, F&& f) {
    return emplace_or_visit(value, std::forward<F>(f));
  }
  template <class F>
  bool insert_or_visit(value_type&& value, F&& f) {
    return emplace_or_visit(std::move(value), std::forward<F>(f));
  }
  template <class F>
  bool insert_or_cvisit(const value_type& value, F&& f) {
    return emplace_or_cvisit(value, std::forward<F>(f));
  }
  template <class F>
  bool insert_or_cvisit(value_type&& value, F&& f) {
    return emplace_or_cvisit(std::move(value), std::forward<F>(f));
  }

  // The last argument is the visitor; the others construct the element. The element is constructed
  // before the key is looked up.
  template <class... Args>
  bool emplace_or_visit(Args&&... args) {
    return emplace_or_visit_impl<false>(std::forward_as_tuple(std::forward<Args>(args)...),
                                        std::make_index_sequence<sizeof...(Args) - 1>{});
  }
  template <class... Args>
  bool emplace_or_cvisit(Args&&... args) {
    return emplace_or_visit_impl<true>(std::forward_as_tuple(std::forward<Args>(args)...),
                                       std::make_index_sequence<sizeof...(Args) - 1>{});
  }

  // The last argument is the visitor; the others construct the mapped value, only when the key is
  // absent. A constructor that throws leaves no element behind.
  template <class K, class... Args>
  bool try_emplace_or_visit(K&& key, Args&&... args) {
    return try_emplace_or_visit_impl<false>(std::forward<K>(key),
                                            std::forward_as_tuple(std::forward<Args>(args)...),
                                            std::make_index_sequence<sizeof...(Args) - 1>{});
  }
  template <class K, class... Args>
  bool try_emplace_or_cvisit(K&& key, Args&&... args) {
    return try_emplace_or_visit_impl<true>(std::forward<K>(key),
                                           std::forward_as_tuple(std::forward<Args>(args)...),
                                           std::make_index_sequence<sizeof...(Args) - 1>{});
  }

 private:
  template <bool Const, class Tuple, std::size_t... I>
  bool emplace_or_visit_impl(Tuple&& args, std::index_sequence<I...>) {
    auto&& f = std::get<sizeof...(I)>(args);
    using First = std::remove_cvref_t<std::tuple_element_t<0, std::remove_cvref_t<Tuple>>>;
    if constexpr (sizeof...(I) == 1 && std::is_same_v<First, value_type>) {
      return emplace_into<Const>(shard_for(std::get<0>(args).first), f, std::get<I>(std::move(args))...);
    } else if constexpr (sizeof...(I) == 2 && std::is_same_v<First, Key>) {
      return emplace_into<Const>(shard_for(std::get<0>(args)), f, std::get<I>(std::move(args))...);
    } else {
      // The key decides the shard, so the element is built first (as Boost does).
      value_type element(std::get<I>(std::move(args))...);
      return emplace_into<Const>(shard_for(element.first), f, std::move(element));
    }
  }

  template <bool Const, class F, class... Args>
  bool emplace_into(Shard& shard, F& f, Args&&... args) {
    std::unique_lock lock(shard.mutex);
    const auto [it, inserted] = shard.table.emplace(std::forward<Args>(args)...);
    if (!inserted) visit_element<Const>(f, *it);
    return inserted;
  }

  template <bool Const, class K, class Tuple, std::size_t... I>
  bool try_emplace_or_visit_impl(K&& key, Tuple&& args, std::index_sequence<I...>) {
    auto&& f = std::get<sizeof...(I)>(args);
    auto& shard = shard_for(key);
    std::unique_lock lock(shard.mutex);
    const auto [it, inserted] =
        shard.table.try_emplace(std::forward<K>(key), std::get<I>(std::move(args))...);
    if (!inserted) visit_element<Const>(f, *it);
    return inserted;
  }

  template <bool Const, class F>
  static void visit_element(F& f, value_type& element) {
    if constexpr (Const) {
      std::invoke(f, std::as_const(element));
    } else {
      std::invoke(f, element);
    }
  }
};

// The set form: elements are keys, so every visitor sees them const; `visit` and `cvisit` differ only
// in the lock they take (exclusive and shared), as in Boost.
template <class Key, class Hash = boost::hash<Key>, class Pred = std::equal_to<Key>,
          class Allocator = std::allocator<Key>>
class ConcurrentFlatSet
    : public detail::ConcurrentShards<boost::unordered_flat_set<Key, Hash, Pred, Allocator>> {
  using set_type = boost::unordered_flat_set<Key, Hash, Pred, Allocator>;
  using base = detail::ConcurrentShards<set_type>;
  using base::shard_for;

 public:
  using base::base;

  // Insertions return true when the element was inserted, false when an equal one was present.
  template <class... Args>
  bool emplace(Args&&... args) {
    Key key(std::forward<Args>(args)...);
    return insert(std::move(key));
  }
  bool insert(const Key& key) {
    return insert_or_cvisit(key, [](const Key&) {});
  }
  bool insert(Key&& key) {
    return insert_or_cvisit(std::move(key), [](const Key&) {});
  }

  // Inserts the key, or visits the equal element already present.
  template <class K, class F>
  requires detail::lookup_key<K, set_type>
  bool insert_or_visit(K&& key, F&& f) { return insert_or_cvisit(std::forward<K>(key), std::forward<F>(f)); }
  template <class K, class F>
  requires detail::lookup_key<K, set_type>
  bool insert_or_cvisit(K&& key, F&& f) {
    auto& shard = shard_for(key);
    std::unique_lock lock(shard.mutex);
    const auto [it, inserted] = shard.table.insert(std::forward<K>(key));
    if (!inserted) std::invoke(f, *it);
    return inserted;
  }
};

}  // namespace norvex
