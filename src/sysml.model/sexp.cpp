#include "sysml.model/sexp.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "core/tl_cache.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/element_children.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/types/relationship.hpp"

namespace norvex::sysml {
namespace detail {

struct SexpBuilder {
  // The scratch state of one dump, kept by the thread's cache with its grown stack and pool.
  struct Walker {
    struct Entry {
      TypedRef<const Element> element;
      std::pmr::vector<TypedRef<Element>> children;
    };

    std::pmr::unsynchronized_pool_resource pool;
    std::vector<Entry> stack;
    bool include_implicit = true;

    void push(const Element& element) {
      stack.push_back(Entry{{element.type_id(), &element}, std::pmr::vector<TypedRef<Element>>(&pool)});
      auto& children = stack.back().children;
      for_each_child(element, [&](Types type, Element* child) {
        if (include_implicit || !child->flag(flags::implied)) children.push_back({type, child});
        return VisitAction::Continue;
      });
      std::reverse(children.begin(), children.end());
    }
  };
};

}  // namespace detail

namespace {

// Relationships whose target is written with print_references; subtypes not listed write nothing.
bool prints_reference(Types kind) noexcept {
  switch (kind) {
    case Types::Relationship:
    case Types::Membership:
    case Types::Import:
    case Types::Annotation:
    case Types::NamespaceImport:
    case Types::MembershipImport:
    case Types::Specialization:
    case Types::Subclassification:
    case Types::Subsetting:
    case Types::Redefinition:
    case Types::FeatureTyping:
    case Types::TypeFeaturing:
    case Types::FeatureInverting:
    case Types::FeatureChaining:
    case Types::ReferenceSubsetting:
    case Types::Conjugation:
    case Types::Intersecting:
    case Types::Unioning:
    case Types::Disjoining:
    case Types::Differencing:
    case Types::PortConjugation:
    case Types::Expose:
    case Types::MembershipExpose:
    case Types::NamespaceExpose:
    case Types::ConjugatedPortTyping:
    case Types::CrossSubsetting:
      return true;
    default:
      return false;
  }
}

template <class String>
void open_node(String& out, const Element& x, std::size_t depth, const SexpOptions& options,
               fmt::memory_buffer& reference) {
  if (options.indent != 0) {
    if (!out.empty()) out.push_back('\n');
    out.append(depth * options.indent, ' ');
  } else if (depth != 0) {
    out.push_back(' ');
  }
  out.push_back('(');
  out.append(type_name(x.type_id()));
  if (auto short_name = x.short_name()) {
    out.append(" <");
    out.append(short_name->view());
    out.push_back('>');
  }
  if (auto name = x.name()) {
    out.push_back(' ');
    out.append(name->view());
  }
  if (options.print_references && prints_reference(x.type_id())) {
    const Element* target = static_cast<const Relationship&>(x).target_element();
    if (target != nullptr && !in_placeholder_document(*target) && target->parent_element() != &x) {
      reference.clear();
      write_element_path(reference, *target);
      out.append(" to ");
      out.append(std::string_view(reference.data(), reference.size()));
    }
  }
}

template <class String>
void build(String& out, const Element& root, const SexpOptions& options) {
  Borrowed<detail::SexpBuilder::Walker> walker = TLCache<detail::SexpBuilder::Walker>::borrow();
  walker->include_implicit = options.include_implicit;
  fmt::memory_buffer reference;
  open_node(out, root, 0, options, reference);
  walker->push(root);
  while (!walker->stack.empty()) {
    auto& top = walker->stack.back();
    if (top.children.empty()) {
      out.push_back(')');
      walker->stack.pop_back();
      continue;
    }
    const Element& child = *top.children.back().element;
    top.children.pop_back();
    open_node(out, child, walker->stack.size(), options, reference);
    walker->push(child);
  }
  walker->stack.clear();
}

}  // namespace

std::string sexp(const Element& root, const SexpOptions& options) {
  std::string out;
  build(out, root, options);
  return out;
}

std::pmr::string sexp(const Element& root, const SexpOptions& options, std::pmr::memory_resource* resource) {
  std::pmr::string out(resource);
  build(out, root, options);
  return out;
}

}  // namespace norvex::sysml
