#pragma once
// The per-metaclass constants and functions of the element pools, one descriptor per concrete
// metaclass, generated into the pool-index-ordered table `pool_descriptor_table`. Everything that
// depends on the element class itself (its size and how to construct and destroy it in place) goes
// through a descriptor; release, reuse, keys, clearing and detaching are generic over it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "core/arena.hpp"
#include "sysml.model/generated/types.hpp"

namespace norvex::sysml {
class Element;
class GeneratedDocument;
}  // namespace norvex::sysml

namespace norvex::sysml::detail {

struct PoolDescriptor {
  // Constructs a new element in raw slot storage.
  Element* (*construct)(void* slot, GeneratedDocument& document, Types kind);
  // Runs the complete destructor of the element in place, without freeing its storage.
  void (*destroy)(Element* element) noexcept;
  std::size_t element_size;
  std::uint32_t items_per_block;
  std::uint8_t pool_index;
  Types type;

  std::size_t block_bytes() const noexcept { return element_size * items_per_block; }
  // A template so that std::launder sees Element complete where it is used (clang insists on it).
  template <class E = Element>
  E* element_at(void* block, std::uint32_t item) const noexcept {
    return std::launder(reinterpret_cast<E*>(static_cast<std::byte*>(block) + item * element_size));
  }
};

template <class T>
Element* construct_element(void* slot, GeneratedDocument& document, Types kind) {
  return ::new (slot) T(document, kind);
}

template <class T>
void destroy_element(Element* element) noexcept {
  std::destroy_at(static_cast<T*>(element));
}

template <class T>
constexpr PoolDescriptor make_pool_descriptor(std::uint8_t pool_index, std::uint32_t items_per_block) {
  static_assert(alignof(T) <= 8, "pool slots are aligned to 8 bytes");
  return PoolDescriptor{.construct = &construct_element<T>,
                        .destroy = &destroy_element<T>,
                        .element_size = sizeof(T),
                        .items_per_block = items_per_block,
                        .pool_index = pool_index,
                        .type = metaclass_v<T>};
}

extern const std::array<const PoolDescriptor*, concrete_metaclass_count> pool_descriptor_table;

}  // namespace norvex::sysml::detail
