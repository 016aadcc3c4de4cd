#pragma once
// IdMap: elements by (document URL text, element identifier) over a set of documents, the resolver that
// links the references deserialized models leave pending between documents. Each mapped document is held
// by a counted reference; its elements stay valid while the document keeps them. One thread at a time
// uses a map.

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstddef>
#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>

#include "core/intrusive_refcount.hpp"
#include "core/uuid.hpp"

namespace norvex::sysml {
class Element;
class GeneratedDocument;
}  // namespace norvex::sysml

namespace norvex::sysml::serde {

// The identifiers of one document's elements.
class DocumentIds {
 public:
  using allocator_type = std::pmr::polymorphic_allocator<>;
  using Map = boost::unordered_flat_map<UUID, Element*, boost::hash<UUID>, std::equal_to<>,
                                        std::pmr::polymorphic_allocator<std::pair<const UUID, Element*>>>;

  explicit DocumentIds(Ref<GeneratedDocument> document, const allocator_type& allocator = {});
  // The map's moves of its entries: a copy holds one more reference to the same document.
  DocumentIds(const DocumentIds& other, const allocator_type& allocator = {});
  DocumentIds(DocumentIds&& other, const allocator_type& allocator);
  DocumentIds(DocumentIds&& other) noexcept = default;
  DocumentIds& operator=(const DocumentIds& other) = default;
  DocumentIds& operator=(DocumentIds&& other) noexcept = default;
  ~DocumentIds();

  // Empties the map (keeping its storage) and enters every live element of the document under its
  // identifier (storing one on an element that has none); a later element replaces an earlier one with
  // the same identifier. Returns the number of identifiers.
  std::size_t fill();

  const Ref<GeneratedDocument>& document() const noexcept { return document_; }
  void set_document(Ref<GeneratedDocument> document) noexcept { document_ = std::move(document); }
  const Map& ids() const noexcept { return ids_; }

 private:
  Ref<GeneratedDocument> document_;
  Map ids_;
};

// Result of entering a document: its number of identifiers and whether a new mapping was made.
struct IdMapInsert {
  std::size_t count = 0;
  bool inserted = false;
  friend bool operator==(const IdMapInsert&, const IdMapInsert&) = default;
};

// A mapping for elements that the deserialized models accept for linking.
class IdMap {
 public:
  explicit IdMap(std::pmr::memory_resource* resource = std::pmr::get_default_resource());

  // Maps the document under its URL text, replacing an earlier mapping of that URL.
  IdMapInsert insert_or_assign(GeneratedDocument& document);
  // Maps the document only when its URL text is not mapped; otherwise changes nothing and gives (0, false).
  IdMapInsert try_insert(GeneratedDocument& document);
  // Removes the mapping of the document's URL text (or of the text); returns the number of identifiers
  // it held, 0 when there was none.
  std::size_t erase(const GeneratedDocument& document);
  std::size_t erase(std::string_view url);
  void clear() noexcept;
  // Makes room for n mappings (at least the current number); may also give back storage.
  void reserve(std::size_t n);
  std::size_t size() const noexcept { return documents_.size(); }

  // The element with the identifier in the document mapped under the URL text; null when either is
  // missing.
  Element* find(std::string_view url, const UUID& id) const;
  // The element with the identifier in any mapped document, in the map's order; null when none has it.
  Element* search(const UUID& id) const;
  // The resolver: `find` when the URL text is not empty, else `search`.
  Element* operator()(std::string_view url, const UUID& id) const {
    return url.empty() ? search(id) : find(url, id);
  }

 private:
  struct UrlHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return boost::hash<std::string_view>{}(text);
    }
  };
  struct UrlEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  };
  using Documents = boost::unordered_flat_map<
      std::pmr::string, DocumentIds, UrlHash, UrlEqual,
      std::pmr::polymorphic_allocator<std::pair<const std::pmr::string, DocumentIds>>>;

  IdMapInsert insert(GeneratedDocument& document, bool assign);

  Documents documents_;
};

}  // namespace norvex::sysml::serde
