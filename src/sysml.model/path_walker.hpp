#pragma once
// A pre-order walk over a subtree that builds every element's path and path text from its parent's
// in constant extra work, so that a whole document costs time linear in its size. The callback gets
// each element with its path, its text and an identifier context that derives the element's
// identifier from that text with the document's base computed once per walk.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <vector>

#include "core/uuid.hpp"
#include "sysml.model/element_paths.hpp"

namespace norvex::sysml {

class Element;
class GeneratedDocument;

struct ElementIdContext {
  const Element* current = nullptr;
  const Element* top_level_namespace = nullptr;
  std::optional<UUID> base;

  // The identifier of `current` whose path text is `text`.
  UUID derive(std::string_view text);
};

struct PathWalkState {
  Path& path;
  // Valid during the callback only.
  std::string_view text;
  ElementIdContext& ids;
};

class PathWalker {
 public:
  struct Frame {
    std::uint64_t text_length = 0;
    std::uint64_t segment_count = 0;
    std::uint32_t next_position = 1;
    // Every segment from the top of the path down to this element's is a name.
    bool named = true;
  };

  // Answers true to walk the element's children.
  struct Callback {
    bool (*function)(void* user, Element& element, const PathWalkState& state);
    void* user;
  };

  explicit PathWalker(std::pmr::memory_resource* resource = std::pmr::get_default_resource())
      : resource(resource), frames(resource) {}

  // Calls the callback for `start` and every element below it that the walk reaches, in pre-order.
  void walk(Element& start, Callback callback, bool include_implied);

  template <class F>
  void walk(Element& start, F& f, bool include_implied) {
    walk(start,
         Callback{[](void* user, Element& element, const PathWalkState& state) {
                    return (*static_cast<F*>(user))(element, state);
                  },
                  &f},
         include_implied);
  }

  std::pmr::memory_resource* resource;
  std::pmr::vector<Frame> frames;
  Path path;
};

// Stores a derived identifier in every element of the subtree that has none.
void precompute_element_ids(Element& start);
// The same from the document's root namespace.
void precompute_element_ids(GeneratedDocument& document);

}  // namespace norvex::sysml
