#pragma once
// Process-unique, strongly typed numbers of documents and libraries. The two kinds never mix: a
// DocumentID cannot be passed where a LibraryID is meant. Both generators are lock-free and start at 0.

#include <compare>
#include <cstdint>

namespace norvex {

struct DocumentID {
  std::uint32_t value = 0;
  friend constexpr auto operator<=>(DocumentID, DocumentID) = default;
};

struct LibraryID {
  std::uint32_t value = 0;
  friend constexpr auto operator<=>(LibraryID, LibraryID) = default;
};

// Each call returns the counter's value before one atomic increment.
DocumentID make_document_id() noexcept;
LibraryID make_library_id() noexcept;

}  // namespace norvex
