#pragma once
// Model documents: the per-metaclass storage of elements.
//
// Shape: BasicDocument <- GeneratedDocument (an array of 165 pointers to element pools, one per concrete
// metaclass in identifier order, each pool made from the document's memory resource when the document
// makes its first element of that metaclass) <- Document<SysMLTraits>
// (plus the redefined-name-list arena) <- detail::ProtectedDocument<SysMLTraits, M> (plus its lock). Elements
// are created by identifier (`construct`), taking the lowest released slot of their pool before a new
// one; they never move, so NodeRefs and element keys stay valid while an element occupies its slot. A
// released element stays constructed, detached and not alive until its slot is reused, it is revived,
// or the document dies. Teardown detaches every live element while all still exist, then destroys
// the redefined-name lists, the node bookkeeping, the pools and the pool array, then the base. No operation
// here takes a lock: callers hold the document's lock (exclusive for changes, shared for walks).

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory_resource>
#include <optional>
#include <shared_mutex>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

#include "basic_parser/document.hpp"
#include "core/arena.hpp"
#include "sysml.model/detail/pool_descriptor.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::sysml {

class Namespace;
class Type;

// Names an element by its metaclass and the position of its slot in that metaclass's pool.
struct ElementKey {
  Types type;
  BlockPosition position;
  friend bool operator==(const ElementKey&, const ElementKey&) = default;
};

// The names a type redefines, kept in the document's redefined-name-list arena.
struct RedefinedNameList {
  std::pmr::vector<std::pair<StringID, Type*>> entries;
  explicit RedefinedNameList(std::pmr::memory_resource* resource) : entries{resource} {}
};

// The live elements of one pool in slot order.
class ArenaItems {
 public:
  class iterator {
   public:
    using value_type = Element*;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(generic_blocked_iterator it, std::size_t element_size) : it_{it}, size_{element_size} {}
    Element* operator*() const;
    iterator& operator++() {
      ++it_;
      return *this;
    }
    iterator operator++(int) {
      auto copy = *this;
      ++it_;
      return copy;
    }
    bool operator==(std::default_sentinel_t) const noexcept { return it_ == std::default_sentinel; }

   private:
    generic_blocked_iterator it_;
    std::size_t size_ = 0;
  };

  ArenaItems() = default;
  ArenaItems(generic_blocked_iterator first, std::size_t element_size) : first_{first}, size_{element_size} {}
  iterator begin() const { return {first_, size_}; }
  std::default_sentinel_t end() const noexcept { return {}; }
  bool empty() const noexcept { return first_ == std::default_sentinel; }

 private:
  generic_blocked_iterator first_;
  std::size_t size_ = 0;
};

class GeneratedDocument;

// The live elements of every pool a mask admits, pool after pool; keeps its document alive.
class TypedElements {
 public:
  class iterator {
   public:
    using value_type = std::pair<Types, Element*>;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(Ref<GeneratedDocument> document, const char* mask);
    value_type operator*() const;
    iterator& operator++();
    iterator operator++(int) {
      auto copy = *this;
      ++*this;
      return copy;
    }
    bool operator==(std::default_sentinel_t) const noexcept {
      return static_cast<std::uint8_t>(current_) > 174;
    }
    Types current_type() const noexcept { return current_; }

   private:
    void find_next_pool();

    generic_blocked_iterator it_;
    std::size_t element_size_ = 0;
    Ref<GeneratedDocument> document_;
    const char* mask_ = nullptr;
    Types current_ = static_cast<Types>(255);
  };

  TypedElements(Ref<GeneratedDocument> document, const char* mask)
      : document_{std::move(document)}, mask_{mask} {}
  iterator begin() const { return iterator{document_, mask_}; }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  Ref<GeneratedDocument> document_;
  const char* mask_;
};

class GeneratedDocument : public BasicDocument {
 public:
  ~GeneratedDocument() override;

  const std::type_info& model_type() const noexcept override;
  // Releases every element and takes the root back into use, at its old address.
  void clear() override;

  Namespace* root() const noexcept;
  // Creates the root namespace when there is none.
  void ensure_root();

  // A new element of the metaclass in its pool; std::runtime_error for an abstract metaclass.
  Element& construct(Types type);
  // The same, null for an abstract metaclass.
  Element* try_construct(Types type);
  // Creates an element through a pool descriptor: the lowest released slot of the descriptor's pool
  // (its stale element destroyed first) or a new one. A constructor that throws leaves the slot
  // released and empty, and teardown skips it.
  Element& construct_in_pool(const detail::PoolDescriptor& descriptor, Types type);
  template <class T>
  T& create() {
    return static_cast<T&>(construct(metaclass_v<T>));
  }

  // Detaches and releases the element and everything it owns, parents before children.
  void release_element(Element& element);
  // Detaches and releases the element alone; appends the elements it owns to `work` for the caller.
  void release_element(Element& element, std::vector<Element*>& work);
  // Takes a released element of this document back into use in its old slot.
  void vreuse(Element& element);
  // Enters the element under the name unless the name is there already.
  void add_exported(const StringID& name, Element& element);

  std::optional<ElementKey> element_key(const Element& element) const noexcept;
  Element* element_at_key(ElementKey key) noexcept;
  const Element* element_at_key_const(ElementKey key) const noexcept;

  ArenaItems elements_of_type(Types type) const;
  TypedElements elements_with_subtypes(Types type) const;

  // Detaches every live element without releasing any slot.
  void detach_all() noexcept;

  // The pool of a concrete metaclass; null for an abstract or invalid identifier.
  const ::norvex::detail::GenericArenaStorage* pool(Types type) const noexcept;

  static const GeneratedDocument* document_of(const Element& element) noexcept;

 protected:
  explicit GeneratedDocument(DocumentOptions options);

  // Teardown steps shared with Document<SysMLTraits>.
  void detach_all_elements() noexcept;

 private:
  friend class TypedElements::iterator;

  // The pool at a pool index, or a shared empty one while the metaclass has no element here.
  const ::norvex::detail::GenericArenaStorage& pool_at(std::uint8_t index) const noexcept;
  // The pool at the descriptor's index, made on first use.
  ::norvex::detail::GenericArenaStorage& pool_for_write(const detail::PoolDescriptor& descriptor);
  void release_by_type(Element& element, Types type);
  void reuse_by_type(Element& element, Types type);
  void clear_pools() noexcept;
  void destroy_pools() noexcept;
  std::optional<::norvex::detail::GenericArenaStorage::size_type> slot_of(
      const detail::PoolDescriptor& descriptor, const Element& element) const noexcept;
  static std::uint64_t hollow_key(std::uint8_t pool, std::uint32_t index) noexcept {
    return (std::uint64_t{pool} << 32) | index;
  }
  bool is_hollow(std::uint8_t pool, std::uint32_t index) const noexcept {
    return !hollow_slots_.empty() && hollow_slots_.contains(hollow_key(pool, index));
  }

  // One pointer per concrete metaclass, null until the document makes an element of it: a document uses a
  // few dozen of the pools, and an empty pool costs more than its pointer.
  ::norvex::detail::GenericArenaStorage** pools_ = nullptr;
  // Slots whose element failed to construct: released, holding no object, skipped by teardown.
  std::pmr::unordered_set<std::uint64_t> hollow_slots_;
};

namespace detail {
class TypeRelationship;
}

// The bytes of one slot of a concrete metaclass's pool; 0 for an abstract or invalid identifier.
std::size_t element_size_of(Types type) noexcept;

// Whether the element lives in the internal placeholder document, whose ends lead nowhere.
bool in_placeholder_document(const Element& element) noexcept;

// The end step of the dependency visits for one type relationship: the documents of its explicit
// source and of its target, skipping ends that it owns, that are its parent, or that are placeholders.
// Returns false as soon as the visitor does.
bool visit_end_documents(const detail::TypeRelationship& relationship,
                         const std::function<bool(BasicDocument&)>& visitor);
// The same tests, passing the end elements themselves; never stops.
void visit_end_elements(const detail::TypeRelationship& relationship,
                        const std::function<void(Element&)>& visitor);

}  // namespace norvex::sysml

namespace norvex {

template <class Traits>
class Document;

template <>
class Document<sysml::SysMLTraits> : public sysml::GeneratedDocument {
 public:
  static constexpr std::uint32_t redefined_name_lists_per_block = 16;

  explicit Document(DocumentOptions options);
  ~Document() override;

  // The documents of the ends of every type relationship that may lie elsewhere, then the base walk.
  bool visit_dependencies(const std::function<bool(BasicDocument&)>& visitor) override;
  bool visit_dependencies(const std::function<bool(const BasicDocument&)>& visitor) const override;

  // A type's record: the lowest released record is reused as it is, else a new one is made.
  sysml::RedefinedNameList& acquire_redefined_name_list();
  void release_redefined_name_list(sysml::RedefinedNameList& table);
  const ::norvex::detail::GenericArenaStorage& redefined_name_lists() const noexcept {
    return redefined_name_lists_;
  }

 private:
  void destroy_redefined_name_lists() noexcept;

  ::norvex::detail::GenericArenaStorage redefined_name_lists_;
};

namespace detail {

// The documents callers create: the model document with its lock. Every one has its root from birth.
template <class Traits, class M>
class ProtectedDocument final : public Document<Traits> {
 public:
  explicit ProtectedDocument(DocumentOptions options) : Document<Traits>(std::move(options)) {
    this->ensure_root();
  }

  // A single-threaded document names itself as its lock; a shared one its reader-writer lock.
  SharedMutexRef mutex() const noexcept override {
    if constexpr (std::is_same_v<M, noop_mutex>) {
      return SharedMutexRef(const_cast<ProtectedDocument*>(this),
                            ::norvex::detail::lock_operations_of<noop_mutex>);
    } else {
      return SharedMutexRef(mutex_);
    }
  }

 private:
  [[no_unique_address]] mutable M mutex_;
};

}  // namespace detail

using SysMLDocument = Document<sysml::SysMLTraits>;

// A new plain model document, with its root.
Ref<SysMLDocument> make_document(DocumentOptions options);
Ref<SysMLDocument> make_document_st(DocumentOptions options);
Ref<SysMLDocument> make_document_mt(DocumentOptions options);

}  // namespace norvex
