#include "basic_parser/comments.hpp"

#include <bit>
#include <memory>
#include <utility>

namespace norvex {

std::string_view to_string(CommentPosition position) noexcept {
  switch (position) {
    case CommentPosition::leading:
      return "leading";
    case CommentPosition::inner:
      return "inner";
    case CommentPosition::trailing:
      return "trailing";
  }
  return "unknown";
}

namespace detail {

std::span<const AstComment> comments_of(const CommentStore* store) noexcept {
  if (store == nullptr) return {};
  return {store->rows, store->size};
}

void append_comment(CommentStore*& store, std::pmr::memory_resource* resource, AstComment&& comment) {
  if (store == nullptr) {
    store = static_cast<CommentStore*>(resource->allocate(sizeof(CommentStore), alignof(CommentStore)));
    *store = CommentStore{resource, 0, 0, nullptr};
  }
  CommentStore& rows = *store;
  if (rows.size == rows.capacity) {
    std::size_t capacity = std::bit_floor(rows.size) << 1;
    if (capacity == 0) capacity = 1;
    auto* grown =
        static_cast<AstComment*>(rows.resource->allocate(capacity * sizeof(AstComment), alignof(AstComment)));
    for (std::size_t i = 0; i < rows.size; ++i) {
      std::construct_at(grown + i, std::move(rows.rows[i]));
      std::destroy_at(rows.rows + i);
    }
    if (rows.rows != nullptr)
      rows.resource->deallocate(rows.rows, rows.capacity * sizeof(AstComment), alignof(AstComment));
    rows.rows = grown;
    rows.capacity = capacity;
  }
  std::construct_at(rows.rows + rows.size,
                    AstComment{comment.nodes, comment.multiline, comment.placement, comment.position,
                               std::pmr::string{comment.text, rows.resource}, comment.name, comment.before,
                               comment.under, comment.after});
  comment.text.clear();
  ++rows.size;
}

void destroy_comments(CommentStore*& store) noexcept {
  CommentStore* owned = std::exchange(store, nullptr);
  if (owned == nullptr) return;
  for (std::size_t i = 0; i < owned->size; ++i) std::destroy_at(owned->rows + i);
  owned->size = 0;
  if (owned->rows != nullptr)
    owned->resource->deallocate(owned->rows, owned->capacity * sizeof(AstComment), alignof(AstComment));
  owned->resource->deallocate(owned, sizeof(CommentStore), alignof(CommentStore));
}

}  // namespace detail
}  // namespace norvex
