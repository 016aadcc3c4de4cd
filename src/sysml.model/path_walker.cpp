#include "sysml.model/path_walker.hpp"

#include <algorithm>

#include "sysml.model/document.hpp"
#include "sysml.model/element_children.hpp"
#include "sysml.model/element_ids.hpp"
#include "sysml.model/names.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.model/types/namespace.hpp"

namespace norvex::sysml {
namespace {

constexpr std::string_view membership_suffix = "/owningMembership";

using ChildList = std::pmr::vector<TypedRef<Element>>;

bool is_implied(const Element& element) { return element.flag(flags::implied); }

// The children in visiting order, reversed so that they are taken from the end.
void collect_children(ChildList& list, const Element& element, bool include_implied) {
  for_each_child(element, [&](Types type, Element* child) {
    if (include_implied || !is_implied(*child)) list.push_back({type, child});
    return VisitAction::Continue;
  });
  std::reverse(list.begin(), list.end());
}

class Walk {
 public:
  Walk(PathWalker& walker, PathWalker::Callback callback, bool include_implied)
      : walker_(walker),
        callback_(callback),
        include_implied_(include_implied),
        pool_(walker.resource),
        lists_(&pool_) {}

  void run(Element& start) {
    Path& path = walker_.path;
    path.to_owning_membership = false;
    // The start's path without its own segment, which the visit adds; a start below the root keeps
    // its place among its siblings, so that the texts of its subtree are those of element paths.
    start_index_ = 1;
    if (start.parent_element() == nullptr) {
      path.segments.clear();
    } else {
      path.segments = element_path_of(start).segments;
      if (!path.segments.empty()) {
        if (const auto* index = std::get_if<std::int32_t>(&path.segments.back()))
          start_index_ = static_cast<std::uint32_t>(*index);
        path.segments.pop_back();
      }
      write_path(text_, Path{path.segments, false});
    }
    walker_.frames.clear();
    const bool named = std::all_of(path.segments.begin(), path.segments.end(),
                                   [](const PathSegment& s) { return std::holds_alternative<StringID>(s); });
    walker_.frames.push_back({text_.size(), path.segments.size(), 1, named});
    ids_.top_level_namespace = top_level_namespace(start.document_ref());
    ids_.base.reset();

    start_ = &start;
    if (visit(start)) push_children(start);
    while (!lists_.empty()) {
      ChildList& top = lists_.back();
      if (!top.empty()) {
        Element* child = top.back().element;
        top.pop_back();
        if (visit(*child)) push_children(*child);
        continue;
      }
      cut_to(walker_.frames.back());
      walker_.frames.pop_back();
      lists_.pop_back();
    }
  }

 private:
  void push_children(const Element& element) {
    lists_.emplace_back();
    collect_children(lists_.back(), element, include_implied_);
  }

  void cut_to(const PathWalker::Frame& frame) {
    walker_.path.segments.resize(frame.segment_count, PathSegment{std::int32_t{0}});
    text_.resize(frame.text_length);
  }

  void append_index(std::uint32_t index) {
    walker_.path.to_owning_membership = false;
    if (text_.size() != 0) text_.push_back('/');
    fmt::format_to(std::back_inserter(text_), "{}", index);
    walker_.path.segments.emplace_back(static_cast<std::int32_t>(index));
  }

  // Writes the element's segment, calls the callback, and answers whether to descend.
  bool visit(Element& x) {
    Path& path = walker_.path;
    ids_.current = &x;
    PathWalker::Frame& parent = walker_.frames.back();
    PathWalker::Frame frame{text_.size(), path.segments.size(), 1, parent.named};
    const Element* owner = x.parent_element();
    if (&x != x.document_ref().root()) {
      const std::uint32_t index = &x == start_ ? start_index_ : parent.next_position;
      std::optional<StringID> name;
      if (parent.named) {
        const Element* subject = &x;
        if (x.is(Types::OwningMembership)) {
          if (const Element* member = static_cast<const Membership&>(x).member_element()) subject = member;
        }
        name = path_name_segment(*subject);
      }
      if (name) {
        path.to_owning_membership = x.is(Types::OwningMembership);
        if (text_.size() != 0) text_.append(std::string_view("::"));
        write_name(text_, *name);
        path.segments.emplace_back(std::move(*name));
        frame.named = true;
      } else {
        append_index(index);
        frame.named = false;
      }
    }
    if (owner == nullptr || takes_position(*owner, x.type_id(), x)) ++parent.next_position;
    walker_.frames.push_back(frame);
    const bool to_membership = path.to_owning_membership;
    if (to_membership) text_.append(membership_suffix);

    const bool descend = callback_.function(
        callback_.user, x, PathWalkState{path, std::string_view(text_.data(), text_.size()), ids_});
    if (!descend) {
      cut_to(frame);
      walker_.frames.pop_back();
      return false;
    }
    if (to_membership) cut_to(frame);
    return true;
  }

  PathWalker& walker_;
  const Element* start_ = nullptr;
  std::uint32_t start_index_ = 1;
  PathWalker::Callback callback_;
  bool include_implied_;
  fmt::memory_buffer text_;
  ElementIdContext ids_;
  std::pmr::unsynchronized_pool_resource pool_;
  std::pmr::vector<ChildList> lists_;
};

}  // namespace

UUID ElementIdContext::derive(std::string_view text) {
  if (current == top_level_namespace) return current->element_id();
  if (!base) {
    BaseUUID computed = base_uuid(*current, namespace_url(current->document_ref()));
    base = computed.uuid;
    if (computed.is_own) return computed.uuid;
  }
  return uuid_v5(*base, text);
}

void PathWalker::walk(Element& start, Callback callback, bool include_implied) {
  Walk(*this, callback, include_implied).run(start);
}

void precompute_element_ids(Element& start) {
  PathWalker walker;
  auto store = [](Element& element, const PathWalkState& state) {
    if (element.stored_element_id().is_nil()) element.set_element_id(state.ids.derive(state.text));
    return true;
  };
  walker.walk(start, store, true);
}

void precompute_element_ids(GeneratedDocument& document) {
  if (Element* root = document.root()) precompute_element_ids(*root);
}

}  // namespace norvex::sysml
