#include "sysml.model/element_paths.hpp"

#include <algorithm>

#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/element_children.hpp"
#include "sysml.model/names.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.model/types/namespace.hpp"
#include "sysml.model/types/relationship.hpp"

namespace norvex::sysml {
namespace {

std::optional<StringID> label_of(const Element& element) {
  if (auto name = element.name()) return name;
  return element.short_name();
}

const Element* root_of(const Element& element) { return element.document_ref().root(); }

// The member element of an owning membership that has one; otherwise the element itself.
const Element* subject_of(const Element& element, bool& through_membership) {
  through_membership = false;
  if (element.is(Types::OwningMembership)) {
    if (const Element* member = static_cast<const Membership&>(element).owned_member_element()) {
      through_membership = true;
      return member;
    }
  }
  return &element;
}

std::optional<StringID> name_segment(const Element& element) {
  auto label = label_of(element);
  if (!label) return std::nullopt;
  const Element* owner = element.scoped_owner();
  if (owner != nullptr && owner->is(Types::Namespace)) {
    auto found = static_cast<const Namespace*>(owner)->find_member(*label);
    if (found && found.get() != &element && found.get() != element.owning_relationship().get())
      return std::nullopt;
  }
  return label;
}

void write_segment(fmt::memory_buffer& out, const PathSegment& segment) {
  if (const auto* name = std::get_if<StringID>(&segment))
    write_name(out, *name);
  else
    fmt::format_to(std::back_inserter(out), "{}", std::get<std::int32_t>(segment));
}

// Appends `text` and reverses it in place, so that the whole message form can be built from the
// element upward and turned around once at the end.
void append_reversed(fmt::memory_buffer& out, std::string_view text) {
  const std::size_t start = out.size();
  out.append(text);
  std::reverse(out.data() + start, out.data() + out.size());
}

// The label of the subject, quoted when it is not a basic name, or "(anonymous Metaclass)".
void append_reversed_label(fmt::memory_buffer& out, const Element& subject) {
  if (auto label = label_of(subject)) {
    const bool quote = !is_basic_name(label->view());
    if (quote) out.push_back('\'');
    append_reversed(out, label->view());
    if (quote) out.push_back('\'');
    return;
  }
  append_reversed(out, ")");
  append_reversed(out, type_name(subject.type_id()));
  append_reversed(out, "(anonymous ");
}

// The label or the metaclass name, unquoted.
std::string_view plain_label(const Element& subject, std::optional<StringID>& holder) {
  holder = label_of(subject);
  return holder ? holder->view() : type_name(subject.type_id());
}

}  // namespace

bool is_type_relationship(Types kind) noexcept {
  for (Types t : {Types::Specialization, Types::TypeFeaturing, Types::FeatureInverting,
                  Types::FeatureChaining, Types::Conjugation, Types::PortConjugation, Types::Intersecting,
                  Types::Unioning, Types::Disjoining, Types::Differencing})
    if (is_subtype_of(kind, t)) return true;
  return false;
}

std::optional<StringID> path_name_segment(const Element& element) {
  if (element.is(Types::Import) || element.is(Types::Annotation) || is_type_relationship(element.type_id())) {
    const Element* parent = element.parent_element();
    const bool through_relationship = parent != nullptr && parent->is(Types::Relationship);
    if (!through_relationship &&
        static_cast<const Relationship&>(element).owning_related_element() != nullptr)
      return std::nullopt;
  }
  return name_segment(element);
}

bool takes_position(const Element& parent, Types type, const Element& child) {
  if (parent.is(Types::Relationship)) return type != Types::Annotation;
  if (!is_subtype_of(type, Types::Relationship)) return false;
  const bool counted = is_subtype_of(type, Types::Membership) || is_subtype_of(type, Types::Import) ||
                       is_subtype_of(type, Types::Annotation) || is_type_relationship(type);
  return counted && detail::related_element_of(child) != nullptr;
}

std::int32_t position_index(const Element& element) {
  const Element* parent = element.parent_element();
  if (parent == nullptr) return 1;
  std::int32_t index = 1;
  for_each_child(*parent, [&](Types type, Element* child) {
    if (child == &element) return VisitAction::Stop;
    if (takes_position(*parent, type, *child)) ++index;
    return VisitAction::Continue;
  });
  return index;
}

std::optional<QualifiedName> qualified_name(const Element& element) {
  const Element* root = root_of(element);
  NORVEX_PRECONDITION(root != nullptr);
  QualifiedName result;
  for (const Element* x = &element; x != nullptr && x != root; x = x->scoped_owner()) {
    auto segment = name_segment(*x);
    if (!segment) return std::nullopt;
    result.push_back(std::move(*segment));
  }
  std::reverse(result.begin(), result.end());
  return result;
}

Path element_path_of(const Element& element) {
  const Element* root = root_of(element);
  NORVEX_PRECONDITION(root != nullptr);
  const bool is_owning_membership = element.is(Types::OwningMembership);
  const Element* start = &element;
  if (is_owning_membership) {
    if (const Element* member = static_cast<const Membership&>(element).member_element()) start = member;
  }

  Path path;
  // Names as met from the element upward; `unnamed_at` is the count of names below the topmost
  // element without a name segment.
  boost::container::small_vector<std::optional<StringID>, 8> met;
  std::optional<std::size_t> topmost_unnamed;
  const Element* stop = nullptr;
  for (const Element* x = start; x != nullptr && x != root; x = x->scoped_owner()) {
    met.push_back(path_name_segment(*x));
    if (!met.back()) {
      topmost_unnamed = met.size() - 1;
      stop = x->scoped_owner();
    }
  }
  if (!topmost_unnamed) {
    for (auto it = met.rbegin(); it != met.rend(); ++it) path.segments.emplace_back(std::move(**it));
    path.to_owning_membership = is_owning_membership;
    return path;
  }
  for (std::size_t i = met.size(); i > *topmost_unnamed + 1; --i)
    path.segments.emplace_back(std::move(*met[i - 1]));
  if (stop == nullptr) stop = root;
  const std::size_t first_index = path.segments.size();
  for (const Element* y = &element; y != nullptr && y != stop; y = y->parent_element())
    path.segments.emplace_back(position_index(*y));
  std::reverse(path.segments.begin() + static_cast<std::ptrdiff_t>(first_index), path.segments.end());
  return path;
}

void write_qualified_name(fmt::memory_buffer& out, const QualifiedName& name) {
  bool first = true;
  for (const StringID& segment : name) {
    if (!first) out.append(std::string_view("::"));
    first = false;
    write_name(out, segment);
  }
}

std::string to_string(const QualifiedName& name) {
  fmt::memory_buffer out;
  write_qualified_name(out, name);
  return fmt::to_string(out);
}

void write_path(fmt::memory_buffer& out, const Path& path) {
  if (path.segments.empty()) return;
  bool first = true;
  for (const PathSegment& segment : path.segments) {
    if (!first) out.append(std::string_view(std::holds_alternative<StringID>(segment) ? "::" : "/"));
    first = false;
    write_segment(out, segment);
  }
  if (path.to_owning_membership) out.append(std::string_view("/owningMembership"));
}

std::string to_string(const Path& path) {
  fmt::memory_buffer out;
  write_path(out, path);
  return fmt::to_string(out);
}

void write_element_path(fmt::memory_buffer& out, const Element& element) {
  constexpr std::string_view membership_suffix = "/owningMembership";
  bool through_membership = false;
  std::optional<StringID> holder;
  if (element.scoped_owner() == nullptr) {
    const Element* subject = subject_of(element, through_membership);
    out.push_back('(');
    out.append(std::string_view(&element == root_of(element) ? "root " : "orphan "));
    out.append(plain_label(*subject, holder));
    if (through_membership) out.append(membership_suffix);
    out.push_back(')');
    return;
  }

  const std::size_t start = out.size();
  const Element* x = &element;
  for (; x->scoped_owner() != nullptr; x = x->scoped_owner()) {
    if (x != &element) append_reversed(out, "::");
    const Element* subject = subject_of(*x, through_membership);
    if (through_membership) append_reversed(out, membership_suffix);
    append_reversed_label(out, *subject);
  }
  if (x != root_of(*x)) {
    append_reversed(out, "::");
    const Element* subject = subject_of(*x, through_membership);
    if (through_membership) append_reversed(out, membership_suffix);
    append_reversed(out, ")");
    append_reversed(out, plain_label(*subject, holder));
    append_reversed(out, "(orphan ");
  }
  std::reverse(out.data() + start, out.data() + out.size());
}

std::string element_path(const Element& element) {
  fmt::memory_buffer out;
  write_element_path(out, element);
  return fmt::to_string(out);
}

std::pmr::string element_path(const Element& element, std::pmr::memory_resource* resource) {
  fmt::memory_buffer out;
  write_element_path(out, element);
  return std::pmr::string(out.data(), out.size(), resource);
}

}  // namespace norvex::sysml

fmt::format_context::iterator fmt::formatter<norvex::sysml::Element>::format(
    const norvex::sysml::Element& element, fmt::format_context& ctx) const {
  fmt::memory_buffer out;
  norvex::sysml::write_element_path(out, element);
  return fmt::formatter<fmt::string_view>::format(fmt::string_view(out.data(), out.size()), ctx);
}
