#include "sysml.model/types/dependency.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "sysml.model/document.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

Dependency::~Dependency() = default;

ReferenceLink Dependency::link_end(Element& element, RelationshipEnd end, NameID name) {
  // Python and the JSON reader can hand over a released dependency: refuse it without ending the process.
  if (!is_alive()) throw std::logic_error("Invalid referent - must be alive!");
  return make_link(element, end, name);
}

void Dependency::unlink_end(Element& element, ReferenceLink& link) {
  if (!link.is_none()) unlink(element, *document(), link);
}

void Dependency::do_update_reference_link(BasicAstNode& target, ReferenceMetadata metadata,
                                          std::optional<ReferenceLink> link) {
  EndList& list = end_list(end_of(metadata));
  auto elements = list.column<0>();
  auto links = list.column<1>();
  if (!link) {
    // The element is gone: every row holding it goes, not only the first, so no row keeps a dead element.
    bool found = false;
    for (std::size_t i = elements.size(); i > 0; --i) {
      if (elements[i - 1] != &target) continue;
      found = true;
      Element* node = elements[i - 1];
      ReferenceLink current = links[i - 1];
      update_end(node, current, link);
      list.erase_at(i - 1);
      elements = list.column<0>();
      links = list.column<1>();
    }
    if (!found) refuse_link(target, link);
    return;
  }
  // A confirmation belongs to a row still waiting for one; rows of the same element share metadata.
  std::optional<std::size_t> row;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (elements[i] != &target) continue;
    if (!row) row = i;
    if (!links[i].is_record()) {
      row = i;
      break;
    }
  }
  if (!row) return refuse_link(target, link);
  Element* node = elements[*row];
  update_end(node, links[*row], link);
}

template <bool Mutable>
std::size_t DependencyEndsAccessor<Mutable>::size() const noexcept {
  return dependency_->end_list(end_).size();
}

template <bool Mutable>
std::span<Element* const> DependencyEndsAccessor<Mutable>::elements() const noexcept {
  return dependency_->end_list(end_).template column<0>();
}

template <bool Mutable>
Element* const* DependencyEndsAccessor<Mutable>::begin() const noexcept {
  auto span = elements();
  return span.empty() && dependency_->end_list(end_).capacity() == 0 ? nullptr : span.data();
}

template <bool Mutable>
Element* const* DependencyEndsAccessor<Mutable>::end() const noexcept {
  auto* first = begin();
  return first == nullptr ? nullptr : first + size();
}

template <bool Mutable>
Element* DependencyEndsAccessor<Mutable>::at(std::size_t index) const {
  if (index >= size())
    throw std::out_of_range(fmt::format("Index {} is out of bounds for size {}", index, size()));
  return elements()[index];
}

template <bool Mutable>
Element* DependencyEndsAccessor<Mutable>::get(std::size_t index) const noexcept {
  return index < size() ? elements()[index] : nullptr;
}

template <bool Mutable>
void DependencyEndsAccessor<Mutable>::push_back(Element& element, NameID name) requires Mutable {
  ReferenceLink link = dependency_->link_end(element, end_, name);
  dependency_->end_list(end_).push_back(
      &element, link,
      std::pmr::polymorphic_allocator<std::byte>{dependency_->document_ref().memory_resource()});
}

template <bool Mutable>
Element* DependencyEndsAccessor<Mutable>::replace_at(std::size_t index, Element& element,
                                                     NameID name) requires Mutable {
  auto& list = dependency_->end_list(end_);
  if (index >= list.size())
    throw std::out_of_range(fmt::format("Index {} is out of bounds for size {}", index, list.size()));
  auto elements = list.template column<0>();
  auto links = list.template column<1>();
  Element* old = elements[index];
  if (old != nullptr) dependency_->unlink_end(*old, links[index]);
  elements[index] = &element;
  links[index] = ReferenceLink::none();
  links[index] = dependency_->link_end(element, end_, name);
  return old;
}

template <bool Mutable>
bool DependencyEndsAccessor<Mutable>::remove_at(std::size_t index) requires Mutable {
  auto& list = dependency_->end_list(end_);
  if (index >= list.size()) return false;
  Element* old = list.template column<0>()[index];
  if (old != nullptr) dependency_->unlink_end(*old, list.template column<1>()[index]);
  list.erase_at(index);
  return true;
}

template <bool Mutable>
bool DependencyEndsAccessor<Mutable>::remove(const Element& element) requires Mutable {
  auto span = elements();
  for (std::size_t i = 0; i < span.size(); ++i) {
    if (span[i] == &element) return remove_at(i);
  }
  return false;
}

template <bool Mutable>
void DependencyEndsAccessor<Mutable>::clear() requires Mutable {
  for (std::size_t i = size(); i > 0; --i) remove_at(i - 1);
}

template class DependencyEndsAccessor<true>;
template class DependencyEndsAccessor<false>;

void Dependency::set_related_element(Element& element, RelatedElementOptions options) {
  if (options.owned()) Element::take_ownership(*this, element);
}

void Dependency::remove_target(bool) {}

VisitAction Dependency::visit_owned_a(ChildrenVisitor& visitor) const {
  if (visit_related_elements(visitor, prefixes_) == VisitAction::Stop) return VisitAction::Stop;
  return visit_node_vector(visitor, body_);
}

VisitAction Dependency::visit_owned_b(ChildrenVisitor& visitor) const {
  return visit_node_vector(visitor, body_);
}

VisitAction Dependency::visit_owned_c(ChildrenVisitor& visitor) const {
  return visit_node_vector(visitor, body_);
}

VisitAction Dependency::visit_all_owned(ChildrenVisitor& visitor) const {
  if (visit_related_elements(visitor, prefixes_) == VisitAction::Stop) return VisitAction::Stop;
  return visit_node_vector(visitor, body_);
}

void Dependency::reset() {
  prefixes_.clear();
  for (EndList* list : {&clients_, &suppliers_}) {
    auto elements = list->column<0>();
    auto links = list->column<1>();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (elements[i] != nullptr) unlink_end(*elements[i], links[i]);
    }
    list->clear();
  }
  body_.clear();
  Relationship::reset();
}

}  // namespace norvex::sysml
