#pragma once
// StaticIndex: the thread-safe index of the names that documents export. Each name maps to the symbols
// (exported node, its document's id and owning library) of every document that exports it, ordered by
// their documents' index ranks and, among equal ranks, in the order they were added; a lookup answers
// with the first. The pipeline ranks documents by their place in the schedule that indexes them, so the
// answer for a name that several documents export follows that order, not the order in which parallel
// workers happened to add them. Every symbol holds one reference on its node's
// document, so an index keeps the documents it names alive until they are erased or the index is
// cleared. Name resolution falls back to it for top-level names, and the standard-library cache resolves
// the first segment of every library name through it.

#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <utility>

#include "basic_parser/document.hpp"
#include "core/concurrent_flat_map.hpp"
#include "core/intrusive_refcount.hpp"
#include "core/string_id.hpp"
#include "fs/function_ref.hpp"

namespace norvex {

struct IndexedSymbol {
  // The library id of a document that belongs to no library.
  static constexpr LibraryID no_library{0xFFFFFFFFu};

  // The exported node: a membership of its document's root namespace.
  BasicAstNode* node = nullptr;
  DocumentID document;
  LibraryID library = no_library;
  // The index rank of the node's document when the symbol was made; not part of the symbol's identity.
  std::uint64_t rank = BasicDocument::unranked;

  // The symbol of a node, with the identity and the index rank of the node's document.
  static IndexedSymbol of(BasicAstNode& node) noexcept;

  friend bool operator==(const IndexedSymbol& a, const IndexedSymbol& b) noexcept {
    return a.node == b.node && a.document == b.document && a.library == b.library;
  }
};

// The answer to a lookup: the first symbol of a name, with a reference on its document taken while the
// name's entry was locked, so the node stays valid however the index changes afterwards.
struct FoundSymbol {
  IndexedSymbol symbol;
  Ref<BasicDocument> document;
};

class StaticIndex {
 public:
  // One symbol sits inside the map's slot; longer lists move to the general heap.
  using SymbolList = boost::container::small_vector<IndexedSymbol, 1>;

  StaticIndex();
  StaticIndex(const StaticIndex&) = delete;
  StaticIndex& operator=(const StaticIndex&) = delete;
  ~StaticIndex();

  // Adds every name that the document exports (its exported-name table, which must be filled first);
  // returns the number of symbols added. Symbols already listed are not added again.
  std::size_t insert(const BasicDocument& document);
  // Removes, for every name the document exports now, the first symbol of that name whose node is the
  // exported node; returns the number removed.
  std::size_t erase(const BasicDocument& document);

  // Adds the symbol of `node` under `name` unless it is listed already; true when added.
  bool insert(const StringID& name, BasicAstNode& node);
  // Removes the symbol equal in all three fields; true when one was removed.
  bool erase(const StringID& name, const IndexedSymbol& symbol);

  // Rehashes for `names` names.
  void reserve(std::size_t names);
  // Removes every symbol and name. Symbols are taken out of the map first and their document references
  // released afterwards, so a reader never meets a symbol whose document is gone.
  void clear();
  // An independent copy with its own pool; every symbol of the copy holds one more document reference.
  std::unique_ptr<StaticIndex> clone() const;

  // The number of different names.
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }

  // The first symbol of the name, with its document's reference.
  std::optional<FoundSymbol> lookup(const StringID& name) const;
  // The number of symbols listed under the name.
  std::size_t count(const StringID& name) const;

  // Visitors run while the name's entry is locked for reading: they must not change this index, and a
  // symbol used after the visit needs a reference on its document taken during it.
  void visit(const StringID& name, fs::FunctionRef<void(const IndexedSymbol&)> visitor) const;
  // Stops after the first call that returns false.
  void visit_while(const StringID& name, fs::FunctionRef<bool(const IndexedSymbol&)> visitor) const;
  void visit(std::span<const StringID> names,
             fs::FunctionRef<void(const StringID&, const IndexedSymbol&)> visitor) const;
  // Stops at the first false, also across names.
  void visit_while(std::span<const StringID> names,
                   fs::FunctionRef<bool(const StringID&, const IndexedSymbol&)> visitor) const;

 private:
  using Allocator = std::pmr::polymorphic_allocator<std::pair<const StringID, SymbolList>>;
  using Map =
      ConcurrentFlatMap<StringID, SymbolList, std::hash<StringID>, std::equal_to<StringID>, Allocator>;

  // Adds the symbol; the caller has taken the symbol's document reference, which the index keeps when
  // the symbol is added and gives back otherwise.
  bool add(const StringID& name, const IndexedSymbol& symbol);

  std::pmr::synchronized_pool_resource pool_;
  Map map_;
};

}  // namespace norvex
