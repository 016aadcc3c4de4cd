#pragma once
// Naming an element by its place in its document's containment tree:
// - the qualified name: the names from the root namespace down, absent when an element on the way
//   has no name or shares its name with another member of its namespace;
// - the path: the same, continued with 1-based position indices where names run out, so that every
//   element of a document has one (its text is the input of derived element identifiers);
// - the message form: one line for diagnostics that names every element on the way, anonymous ones
//   by their metaclass; `fmt::formatter<Element>` writes it.

#include <fmt/format.h>

#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <variant>

#include "core/string_id.hpp"
#include "sysml.model/generated/types.hpp"

namespace norvex::sysml {

class Element;

using QualifiedName = boost::container::small_vector<StringID, 8>;

// A name, or a 1-based position index.
using PathSegment = std::variant<StringID, std::int32_t>;

struct Path {
  boost::container::small_vector<PathSegment, 8> segments;
  // The path designates the owning membership of the element that the segments resolve to; set only
  // when every segment is a name.
  bool to_owning_membership = false;

  friend bool operator==(const Path&, const Path&) = default;
};

std::optional<QualifiedName> qualified_name(const Element& element);
Path element_path_of(const Element& element);

// The name segment that paths use for the element: none for relationships addressed by position
// (imports, annotations and type relationships owned directly by their owning related element) and
// for elements whose name is missing or shared with another member of their namespace.
std::optional<StringID> path_name_segment(const Element& element);
// The 1-based position of the element among the children of its parent.
std::int32_t position_index(const Element& element);
// Whether a child of `parent` counts towards the positions of the siblings after it.
bool takes_position(const Element& parent, Types type, const Element& child);

void write_qualified_name(fmt::memory_buffer& out, const QualifiedName& name);
std::string to_string(const QualifiedName& name);
void write_path(fmt::memory_buffer& out, const Path& path);
std::string to_string(const Path& path);

// Appends the message form to the buffer.
void write_element_path(fmt::memory_buffer& out, const Element& element);
std::string element_path(const Element& element);
std::pmr::string element_path(const Element& element, std::pmr::memory_resource* resource);

}  // namespace norvex::sysml

template <>
struct fmt::formatter<norvex::sysml::Element> : fmt::formatter<fmt::string_view> {
  fmt::format_context::iterator format(const norvex::sysml::Element& element, fmt::format_context& ctx) const;
};
