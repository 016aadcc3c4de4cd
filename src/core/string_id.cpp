#include "core/string_id.hpp"

#include <array>
#include <boost/container_hash/hash.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index_container.hpp>
#include <mutex>
#include <shared_mutex>

namespace norvex::detail {
namespace {

struct TextHash {
  std::size_t operator()(std::string_view text) const noexcept {
    return boost::hash_range(text.begin(), text.end());
  }
};
struct TextEqual {
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

namespace mi = boost::multi_index;

// The table is split into shards by the hash of the text, each with its own lock, so that threads
// interning different names rarely meet. Looking up a name that is held takes the shard's lock
// shared: the builders and linkers of many documents intern the same names at once.
struct StringTableShard {
  using Container = mi::multi_index_container<
      StringEntry, mi::indexed_by<mi::hashed_unique<mi::member<StringEntry, std::string, &StringEntry::text>,
                                                    TextHash, TextEqual>>>;

  // Guards `entries` and the `activations` of its entries.
  std::shared_mutex mutex;
  Container entries;
};

constexpr std::size_t shard_bits = 6;

struct StringTable {
  // A shard per cache line, so that the locks of neighbouring shards do not share one.
  struct alignas(64) Padded {
    StringTableShard shard;
  };
  std::array<Padded, std::size_t{1} << shard_bits> shards;

  static std::uint32_t shard_index(std::size_t text_hash) noexcept {
    return static_cast<std::uint32_t>(mix_hash64(text_hash) >> (64 - shard_bits));
  }
  StringTableShard& shard(std::uint32_t index) noexcept { return shards[index].shard; }
};

// Reached through these after the first use, so that later calls skip the static's
// initialisation guard; set once and never changed.
constinit std::atomic<StringTable*> cached_table{nullptr};

[[gnu::noinline]] StringTable& make_table() {
  static StringTable table;
  cached_table.store(&table, std::memory_order_release);
  return table;
}

inline StringTable& table() {
  if (StringTable* table = cached_table.load(std::memory_order_acquire); table != nullptr) [[likely]] {
    return *table;
  }
  return make_table();
}

// Adds a handle to an entry that is held, without touching `activations`: a handle count that is
// not 0 is never taken to 0 and back by this, so the entry's activation count stays right. Fails
// when the count is 0, which is decided under the shard's exclusive lock instead.
inline bool try_acquire_held(const StringEntry& entry) noexcept {
  std::uint32_t handles = entry.handles.load(std::memory_order_relaxed);
  while (handles != 0) {
    if (entry.handles.compare_exchange_weak(handles, handles + 1, std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

// Under the shard's exclusive lock.
inline void activate(const StringEntry& entry) {
  if (entry.handles.fetch_add(1, std::memory_order_relaxed) == 0) {
    ++entry.activations;
  }
}

template <class Text>
const StringEntry* intern_text(Text&& text) {
  const std::string_view view(text);
  const std::size_t hash = TextHash{}(view);
  const std::uint32_t index = StringTable::shard_index(hash);
  auto& shard = table().shard(index);
  {
    // Erasure needs the exclusive lock, so an entry found under the shared one stays alive.
    std::shared_lock lock(shard.mutex);
    const auto it = shard.entries.find(view, TextHash{}, TextEqual{});
    if (it != shard.entries.end() && try_acquire_held(*it)) {
      return &*it;
    }
  }
  std::lock_guard lock(shard.mutex);
  auto it = shard.entries.find(view, TextHash{}, TextEqual{});
  if (it == shard.entries.end()) {
    it = shard.entries.emplace(std::string(std::forward<Text>(text)), index).first;
  }
  activate(*it);
  return &*it;
}

}  // namespace

const StringEntry* intern(std::string_view text) { return intern_text(text); }

const StringEntry* intern(std::string&& text) { return intern_text(std::move(text)); }

void release_entry(const StringEntry* entry) noexcept {
  if (entry->handles.fetch_sub(1, std::memory_order_acq_rel) != 1) [[likely]] {
    return;
  }
  auto& shard = table().shard(entry->shard);
  std::lock_guard lock(shard.mutex);
  if (--entry->activations == 0) {
    shard.entries.erase(shard.entries.iterator_to(*entry));
  }
}

const StringEntry* empty_entry() noexcept {
  // Made after the table (interning creates it), so destroyed before it at exit.
  static const StringID empty{std::string_view()};
  return empty.entry();
}

}  // namespace norvex::detail
