#include "basic_parser/static_index.hpp"

#include <algorithm>
#include <vector>

namespace norvex {

IndexedSymbol IndexedSymbol::of(BasicAstNode& node) noexcept {
  const BasicDocument& document = *node.document();
  return {&node, document.document_id(), document.owning_library().value_or(no_library),
          document.index_rank()};
}

namespace {

// Takes one reference on the symbol's document.
void acquire(const IndexedSymbol& symbol) noexcept { symbol.node->document()->inc_ref(); }
void release(const IndexedSymbol& symbol) noexcept { release_document_reference(symbol.node->document()); }

}  // namespace

StaticIndex::StaticIndex() : map_(Allocator(&pool_)) {}

StaticIndex::~StaticIndex() { clear(); }

bool StaticIndex::add(const StringID& name, const IndexedSymbol& symbol) {
  bool added = true;
  map_.try_emplace_or_visit(name, std::initializer_list<IndexedSymbol>{symbol}, [&](auto& entry) {
    SymbolList& list = entry.second;
    if (std::find(list.begin(), list.end(), symbol) != list.end()) {
      added = false;
    } else {
      // After every symbol of the same or a lower rank.
      list.insert(std::upper_bound(list.begin(), list.end(), symbol.rank,
                                   [](std::uint64_t rank, const IndexedSymbol& s) { return rank < s.rank; }),
                  symbol);
    }
  });
  return added;
}

bool StaticIndex::insert(const StringID& name, BasicAstNode& node) {
  const IndexedSymbol symbol = IndexedSymbol::of(node);
  // The reference is taken before the symbol becomes visible, so an erase racing with this insert
  // never gives back a reference that was not taken yet.
  acquire(symbol);
  bool added = false;
  try {
    added = add(name, symbol);
  } catch (...) {
    release(symbol);
    throw;
  }
  if (!added) release(symbol);
  return added;
}

std::size_t StaticIndex::insert(const BasicDocument& document) {
  // No rehash per document: the shards grow on their own, and a reserve spread over the shards would
  // shrink those that hold more than their share.
  std::size_t added = 0;
  for (const auto& [name, node] : document.exported_names()) added += insert(name, *node) ? 1 : 0;
  return added;
}

std::size_t StaticIndex::erase(const BasicDocument& document) {
  std::size_t removed = 0;
  for (const auto& [name, node] : document.exported_names()) {
    std::optional<IndexedSymbol> taken;
    map_.erase_if(name, [&](auto& entry) {
      SymbolList& list = entry.second;
      const auto it = std::find_if(list.begin(), list.end(),
                                   [node = node](const IndexedSymbol& s) { return s.node == node; });
      if (it == list.end()) return false;
      taken = *it;
      list.erase(it);
      return list.empty();
    });
    // The document may die with this reference: never while an entry of the map is locked.
    if (taken) {
      release(*taken);
      ++removed;
    }
  }
  return removed;
}

bool StaticIndex::erase(const StringID& name, const IndexedSymbol& symbol) {
  bool removed = false;
  map_.erase_if(name, [&](auto& entry) {
    SymbolList& list = entry.second;
    const auto it = std::find(list.begin(), list.end(), symbol);
    if (it == list.end()) return false;
    list.erase(it);
    removed = true;
    return list.empty();
  });
  if (removed) release(symbol);
  return removed;
}

void StaticIndex::reserve(std::size_t names) { map_.reserve(names); }

void StaticIndex::clear() {
  std::vector<SymbolList> taken;
  map_.erase_if([&](auto& entry) {
    taken.push_back(std::move(entry.second));
    return true;
  });
  for (const SymbolList& list : taken)
    for (const IndexedSymbol& symbol : list) release(symbol);
}

std::unique_ptr<StaticIndex> StaticIndex::clone() const {
  auto copy = std::make_unique<StaticIndex>();
  copy->reserve(map_.size());
  map_.cvisit_all([&](const auto& entry) {
    for (const IndexedSymbol& symbol : entry.second) acquire(symbol);
    copy->map_.try_emplace(entry.first, entry.second);
  });
  return copy;
}

std::optional<FoundSymbol> StaticIndex::lookup(const StringID& name) const {
  std::optional<FoundSymbol> found;
  map_.cvisit(name, [&](const auto& entry) {
    if (entry.second.empty()) return;
    const IndexedSymbol& first = entry.second.front();
    found.emplace(FoundSymbol{first, Ref<BasicDocument>(*first.node->document())});
  });
  return found;
}

std::size_t StaticIndex::count(const StringID& name) const {
  std::size_t symbols = 0;
  map_.cvisit(name, [&](const auto& entry) { symbols = entry.second.size(); });
  return symbols;
}

void StaticIndex::visit(const StringID& name, fs::FunctionRef<void(const IndexedSymbol&)> visitor) const {
  map_.cvisit(name, [&](const auto& entry) {
    for (const IndexedSymbol& symbol : entry.second) visitor(symbol);
  });
}

void StaticIndex::visit_while(const StringID& name,
                              fs::FunctionRef<bool(const IndexedSymbol&)> visitor) const {
  map_.cvisit(name, [&](const auto& entry) {
    for (const IndexedSymbol& symbol : entry.second)
      if (!visitor(symbol)) return;
  });
}

void StaticIndex::visit(std::span<const StringID> names,
                        fs::FunctionRef<void(const StringID&, const IndexedSymbol&)> visitor) const {
  for (const StringID& name : names) visit(name, [&](const IndexedSymbol& symbol) { visitor(name, symbol); });
}

void StaticIndex::visit_while(std::span<const StringID> names,
                              fs::FunctionRef<bool(const StringID&, const IndexedSymbol&)> visitor) const {
  bool going = true;
  for (const StringID& name : names) {
    visit_while(name, [&](const IndexedSymbol& symbol) { return going = visitor(name, symbol); });
    if (!going) return;
  }
}

}  // namespace norvex
