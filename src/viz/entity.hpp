#pragma once
// The identifiers of the visualisation graph: node and edge ids of 20 index bits and 12 version bits,
// the arithmetic on them, and their text form ("Node(5)", "Edge(1048576)").

#include <fmt/format.h>

#include <concepts>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace norvex::viz {

// Node and edge ids are unrelated even when their values are equal: two types keep them apart.
enum class Node : std::uint32_t {};
enum class Edge : std::uint32_t {};

template <class E>
concept GraphEntity = std::same_as<E, Node> || std::same_as<E, Edge>;

// The allocator of every registry and storage of the graph.
using Allocator = std::allocator<std::byte>;

// The layout of an id: the index in the low 20 bits, the version in the high 12. An index is reused
// after its entity is released, each time with the next version, so a stale id never names the new
// entity. The version 0xFFF is never handed out, which keeps the all-ones value free for the null id.
struct EntityTraits {
  static constexpr std::uint32_t index_bits = 20;
  static constexpr std::uint32_t index_mask = 0xFFFFF;
  static constexpr std::uint32_t version_mask = 0xFFF;
  static constexpr std::uint32_t null_value = 0xFFFFFFFF;

  template <GraphEntity E>
  static constexpr std::uint32_t to_integral(E e) noexcept {
    return static_cast<std::uint32_t>(e);
  }
  template <GraphEntity E>
  static constexpr std::uint32_t index(E e) noexcept {
    return to_integral(e) & index_mask;
  }
  template <GraphEntity E>
  static constexpr std::uint32_t version(E e) noexcept {
    return to_integral(e) >> index_bits;
  }
  template <GraphEntity E>
  static constexpr E combine(std::uint32_t index, std::uint32_t version) noexcept {
    return static_cast<E>((index & index_mask) | ((version & version_mask) << index_bits));
  }
  // The same index with the version that its next reuse gets.
  template <GraphEntity E>
  static constexpr E next_version(E e) noexcept {
    const std::uint32_t next = version(e) + 1;
    return combine<E>(index(e), next == version_mask ? 0 : next);
  }
};

inline constexpr Node null_node = static_cast<Node>(EntityTraits::null_value);
inline constexpr Edge null_edge = static_cast<Edge>(EntityTraits::null_value);

template <GraphEntity E>
constexpr bool is_null(E e) noexcept {
  return EntityTraits::index(e) == EntityTraits::index_mask;
}

namespace detail {
template <GraphEntity E>
inline constexpr const char* entity_kind_name = std::same_as<E, Node> ? "Node" : "Edge";
}  // namespace detail

}  // namespace norvex::viz

// The kind's name and the whole id, version bits included, in decimal.
template <norvex::viz::GraphEntity E>
struct fmt::formatter<E> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  template <class Context>
  auto format(E e, Context& ctx) const {
    return fmt::format_to(ctx.out(), "{}({:d})", norvex::viz::detail::entity_kind_name<E>,
                          norvex::viz::EntityTraits::to_integral(e));
  }
};
