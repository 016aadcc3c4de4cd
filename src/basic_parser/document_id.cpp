#include "basic_parser/document_id.hpp"

#include <atomic>

namespace norvex {

namespace {
std::atomic<std::uint32_t> document_counter{0};
std::atomic<std::uint32_t> library_counter{0};
}  // namespace

DocumentID make_document_id() noexcept { return DocumentID{document_counter.fetch_add(1)}; }

LibraryID make_library_id() noexcept { return LibraryID{library_counter.fetch_add(1)}; }

}  // namespace norvex
