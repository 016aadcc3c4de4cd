#include "sysml.serde/id_map.hpp"

#include <algorithm>

#include "sysml.model/document.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::sysml::serde {
namespace {

std::string_view url_text(const GeneratedDocument& document) { return document.url().buffer(); }

}  // namespace

DocumentIds::DocumentIds(Ref<GeneratedDocument> document, const allocator_type& allocator)
    : document_(std::move(document)), ids_(Map::allocator_type(allocator.resource())) {}

DocumentIds::DocumentIds(const DocumentIds& other, const allocator_type& allocator)
    : document_(other.document_), ids_(other.ids_, Map::allocator_type(allocator.resource())) {}

DocumentIds::DocumentIds(DocumentIds&& other, const allocator_type& allocator)
    : document_(std::move(other.document_)),
      ids_(std::move(other.ids_), Map::allocator_type(allocator.resource())) {}

DocumentIds::~DocumentIds() = default;

std::size_t DocumentIds::fill() {
  ids_.clear();
  for (const auto& [type, element] : document_->elements_with_subtypes(Types::Element))
    ids_.insert_or_assign(element->element_id(), element);
  return ids_.size();
}

IdMap::IdMap(std::pmr::memory_resource* resource) : documents_(Documents::allocator_type(resource)) {}

IdMapInsert IdMap::insert(GeneratedDocument& document, bool assign) {
  const std::string_view url = url_text(document);
  auto found = documents_.find(url);
  if (found == documents_.end()) {
    // The key and the entry take the map's resource through uses-allocator construction.
    found = documents_
                .emplace(std::piecewise_construct, std::forward_as_tuple(url),
                         std::forward_as_tuple(Ref<GeneratedDocument>(document)))
                .first;
    return {found->second.fill(), true};
  }
  if (!assign) return {0, false};
  DocumentIds& entry = found->second;
  if (entry.document().get() != &document) entry.set_document(Ref<GeneratedDocument>(document));
  return {entry.fill(), false};
}

IdMapInsert IdMap::insert_or_assign(GeneratedDocument& document) { return insert(document, true); }

IdMapInsert IdMap::try_insert(GeneratedDocument& document) { return insert(document, false); }

std::size_t IdMap::erase(const GeneratedDocument& document) { return erase(url_text(document)); }

std::size_t IdMap::erase(std::string_view url) {
  const auto found = documents_.find(url);
  if (found == documents_.end()) return 0;
  const std::size_t count = found->second.ids().size();
  documents_.erase(found);
  return count;
}

void IdMap::clear() noexcept { documents_.clear(); }

void IdMap::reserve(std::size_t n) { documents_.reserve(std::max(n, documents_.size())); }

Element* IdMap::find(std::string_view url, const UUID& id) const {
  const auto document = documents_.find(url);
  if (document == documents_.end()) return nullptr;
  const auto element = document->second.ids().find(id);
  return element != document->second.ids().end() ? element->second : nullptr;
}

Element* IdMap::search(const UUID& id) const {
  for (const auto& [url, document] : documents_) {
    const auto element = document.ids().find(id);
    if (element != document.ids().end()) return element->second;
  }
  return nullptr;
}

}  // namespace norvex::sysml::serde
