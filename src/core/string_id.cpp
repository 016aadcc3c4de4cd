#include "core/string_id.hpp"

#include <boost/container_hash/hash.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index_container.hpp>
#include <mutex>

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

struct StringTable {
  using Container = mi::multi_index_container<
      StringEntry, mi::indexed_by<mi::hashed_unique<mi::member<StringEntry, std::string, &StringEntry::text>,
                                                    TextHash, TextEqual>>>;

  Container entries;
  std::mutex mutex;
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

inline void activate(const StringEntry& entry) {
  if (entry.handles.fetch_add(1, std::memory_order_relaxed) == 0) {
    ++entry.activations;
  }
}

}  // namespace

const StringEntry* intern(std::string_view text) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.entries.find(text, TextHash{}, TextEqual{});
  if (it == t.entries.end()) {
    it = t.entries.emplace(std::string(text)).first;
  }
  activate(*it);
  return &*it;
}

const StringEntry* intern(std::string&& text) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.entries.find(std::string_view(text), TextHash{}, TextEqual{});
  if (it == t.entries.end()) {
    it = t.entries.emplace(std::move(text)).first;
  }
  activate(*it);
  return &*it;
}

void release_entry(const StringEntry* entry) noexcept {
  if (entry->handles.fetch_sub(1, std::memory_order_acq_rel) != 1) [[likely]] {
    return;
  }
  auto& t = table();
  std::lock_guard lock(t.mutex);
  if (--entry->activations == 0) {
    t.entries.erase(t.entries.iterator_to(*entry));
  }
}

const StringEntry* empty_entry() noexcept {
  // Made after the table (interning creates it), so destroyed before it at exit.
  static const StringID empty{std::string_view()};
  return empty.entry();
}

}  // namespace norvex::detail
