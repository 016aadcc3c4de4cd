#pragma once
// The components that a model's transformation gives the nodes and edges of its graph: short names,
// the packed attributes of the element behind a node or an edge, prefix metadata names, printed
// declarations, note texts and the ends of n-ary edges. They own their data (global new/delete) and hold
// no reference to the model.

#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/string_id.hpp"
#include "pprinter/command.hpp"
#include "viz/components.hpp"
#include "viz/entity.hpp"

namespace norvex::sysml::viz {

using norvex::viz::BinaryEdge;
using norvex::viz::Children;
using norvex::viz::Edge;
using norvex::viz::Identifier;
using norvex::viz::Node;
using norvex::viz::Parent;

// The element's effective short name; only present when it has one and short names were asked for.
struct ShortIdentifier {
  StringID name;
};

// The 16-bit value that describes the element behind an edge (or a node's owning relationship):
// bits 0-7 metaclass id, 8-9 visibility (3 none), 10 composite-or-recursive, 11-12 sub-kind, 13 computed
// from a model element.
struct EdgeAttributes {
  static constexpr std::uint16_t computed_bit = 1u << 13;
  // The fixed value of annotation links: kind Annotation, no visibility, not computed.
  static constexpr std::uint16_t annotation_link = 0x030A;
  // The owner of an element without owning relationship: kind Relationship, no visibility, computed.
  static constexpr std::uint16_t no_owner = 0x2301;

  std::uint16_t value = 0;

  static constexpr EdgeAttributes make(std::uint8_t kind, std::uint8_t visibility,
                                       bool composite_or_recursive, std::uint8_t subkind) noexcept {
    return {static_cast<std::uint16_t>(kind | (visibility & 3u) << 8 |
                                       (composite_or_recursive ? 1u : 0u) << 10 | (subkind & 3u) << 11 |
                                       computed_bit)};
  }

  constexpr std::uint8_t kind() const noexcept { return static_cast<std::uint8_t>(value & 0xFF); }
  constexpr std::uint8_t visibility() const noexcept { return (value >> 8) & 3; }
  constexpr bool composite_or_recursive() const noexcept { return (value >> 10) & 1; }
  constexpr std::uint8_t subkind() const noexcept { return (value >> 11) & 3; }
  constexpr bool computed() const noexcept { return (value >> 13) & 1; }

  friend constexpr bool operator==(EdgeAttributes, EdgeAttributes) = default;
};
static_assert(sizeof(EdgeAttributes) == 2);

// Five packed bytes about the element behind a node: its metaclass, its owning relationship's
// EdgeAttributes (low byte first), the feature byte and the traits byte.
struct NodeAttributes {
  // Feature byte: role (1 end, 2 directed), declared direction (3 none), derived, abstract, variation,
  // constant.
  static constexpr std::uint8_t role_end = 1;
  static constexpr std::uint8_t role_directed = 2;
  // The portion field when the element is no portion.
  static constexpr std::uint8_t no_portion = 3;

  std::uint8_t kind = 0;
  std::uint8_t owner_bytes[2] = {0x01, 0x23};
  std::uint8_t feature = 0;
  std::uint8_t traits = 0;

  constexpr EdgeAttributes owner() const noexcept {
    return {static_cast<std::uint16_t>(owner_bytes[0] | owner_bytes[1] << 8)};
  }
  constexpr void set_owner(EdgeAttributes owner) noexcept {
    owner_bytes[0] = static_cast<std::uint8_t>(owner.value & 0xFF);
    owner_bytes[1] = static_cast<std::uint8_t>(owner.value >> 8);
  }

  constexpr std::uint8_t role() const noexcept { return feature & 3; }
  constexpr std::uint8_t direction() const noexcept { return (feature >> 2) & 3; }
  constexpr bool derived() const noexcept { return (feature >> 4) & 1; }
  constexpr bool abstract() const noexcept { return (feature >> 5) & 1; }
  constexpr bool variation() const noexcept { return (feature >> 6) & 1; }
  constexpr bool constant() const noexcept { return (feature >> 7) & 1; }

  constexpr bool reference() const noexcept { return traits & 1; }
  constexpr bool individual() const noexcept { return (traits >> 1) & 1; }
  constexpr bool message() const noexcept { return (traits >> 2) & 1; }
  constexpr std::uint8_t portion() const noexcept { return (traits >> 3) & 3; }
  constexpr bool negated() const noexcept { return (traits >> 6) & 1; }
  constexpr bool composite() const noexcept { return (traits >> 7) & 1; }
};
static_assert(sizeof(NodeAttributes) == 5);

// The names of an element's prefix metadata definitions, in declaration order; `semantic` when one of
// them is or specializes Metaobjects::SemanticMetadata.
struct Prefixes {
  std::vector<StringID> names;
  bool semantic = false;
};

// Printed parts of a declaration, as commands of the graph's document. `extra` is printed between the
// other two when present; the transformation never sets it.
struct TypeDecl {
  std::optional<pprinter::CommandHandle> heritage;
  std::optional<pprinter::CommandHandle> extra;
  std::optional<pprinter::CommandHandle> value;
};

// A comment or documentation: its locale (empty when it has none) and body.
struct CommentNote {
  std::string locale;
  std::string body;
};

struct RepresentationNote {
  std::string language;
  std::string body;
};

// One feature of a metadata element: effective short name and name (empty when none) and its printed
// value (the document's static empty text when it has none).
struct MetadataRow {
  StringID short_name;
  StringID name;
  pprinter::CommandHandle value;
};

struct MetadataNote {
  std::vector<MetadataRow> rows;
};

// The text of an annotating element drawn as a note.
using Note = std::variant<CommentNote, RepresentationNote, MetadataNote>;

// An edge with several ends on a side, or one joined to a node of its own (the node made for the same
// element).
struct NaryEdge {
  boost::container::small_vector<Node, 2> sources;
  boost::container::small_vector<Node, 2> targets;
  std::optional<Node> node;
};

}  // namespace norvex::sysml::viz
