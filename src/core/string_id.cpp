#include "core/string_id.hpp"

#include <array>
#include <boost/container_hash/hash.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index_container.hpp>
#include <mutex>
#include <thread>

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

// The table is split into shards by the hash of the text, so that threads interning different
// names rarely meet. Looking up a name that is held must not serialise the workers that intern the
// same names at once (the builders and linkers of many documents), nor make their cores pass one
// lock word around: a reader announces itself in a counter of its own, and a writer (an insertion
// or an erasure, both rare once a model is loaded) raises a flag and waits until the readers of the
// shard are gone. A reader that sees the flag steps back and takes the writers' path.
constexpr std::size_t reader_slot_count = 16;

struct alignas(64) ReaderSlot {
  std::atomic<std::uint32_t> readers{0};
};

struct StringTableShard {
  using Container = mi::multi_index_container<
      StringEntry, mi::indexed_by<mi::hashed_unique<mi::member<StringEntry, std::string, &StringEntry::text>,
                                                    TextHash, TextEqual>>>;

  // Serialises the writers; guards `entries` (with the reader protocol) and the `activations`
  // of its entries.
  std::mutex mutex;
  alignas(64) std::atomic<bool> writing{false};
  std::array<ReaderSlot, reader_slot_count> slots;
  Container entries;
};

// The reader slot of the calling thread: threads take the slots in turn.
inline std::atomic<std::uint32_t>& reader_slot(StringTableShard& shard) noexcept {
  static constinit std::atomic<std::uint32_t> next_slot{0};
  // Constant-initialised, so that reading it needs no per-thread initialisation check.
  thread_local constinit std::uint32_t slot = reader_slot_count;
  if (slot == reader_slot_count) [[unlikely]] {
    slot = next_slot.fetch_add(1, std::memory_order_relaxed) % reader_slot_count;
  }
  return shard.slots[slot].readers;
}

// Exclusive access to a shard: its mutex, and no reader inside.
class ShardWriter {
 public:
  explicit ShardWriter(StringTableShard& shard) : shard_(shard), lock_(shard.mutex) {
    shard_.writing.store(true, std::memory_order_seq_cst);
    for (auto& slot : shard_.slots) {
      while (slot.readers.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    }
  }
  ~ShardWriter() { shard_.writing.store(false, std::memory_order_release); }
  ShardWriter(const ShardWriter&) = delete;
  ShardWriter& operator=(const ShardWriter&) = delete;

 private:
  StringTableShard& shard_;
  std::lock_guard<std::mutex> lock_;
};

constexpr std::size_t shard_bits = 6;

struct StringTable {
  std::array<StringTableShard, std::size_t{1} << shard_bits> shards;

  static std::uint32_t shard_index(std::size_t text_hash) noexcept {
    return static_cast<std::uint32_t>(mix_hash64(text_hash) >> (64 - shard_bits));
  }
  StringTableShard& shard(std::uint32_t index) noexcept { return shards[index]; }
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
    // While the reader is announced no writer changes the shard, so an entry found stays alive.
    auto& readers = reader_slot(shard);
    readers.fetch_add(1, std::memory_order_seq_cst);
    const StringEntry* found = nullptr;
    if (!shard.writing.load(std::memory_order_seq_cst)) {
      const auto it = shard.entries.find(view, TextHash{}, TextEqual{});
      if (it != shard.entries.end() && try_acquire_held(*it)) found = &*it;
    }
    readers.fetch_sub(1, std::memory_order_release);
    if (found != nullptr) return found;
  }
  ShardWriter writer(shard);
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
  ShardWriter writer(shard);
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
