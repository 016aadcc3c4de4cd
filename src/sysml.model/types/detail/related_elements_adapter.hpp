#pragma once
// The one path through which an element's related-elements containers change.
//
// Shape: type-erased static operations of detail::RelatedElements. Every change writes the row, makes
// the owner own the relationship, gives the relationship its related element (owned or referenced),
// and runs the owner's member hooks; every removal undoes this in reverse and gives released elements
// back to the document. The "runtime" forms first check the kinds against the container's Config.
// RelatedElementsAdapter<Container> is the typed view that carries the owner, the container and the
// container's default ownership.

#include <cstdint>
#include <optional>
#include <span>

#include "sysml.model/containers.hpp"
#include "sysml.model/references.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::sysml {
class Feature;
}

namespace norvex::sysml::detail {

// Whether a pushed relationship owns its related element.
enum class Ownership : std::uint8_t { owned = 0, referenced = 1, automatic = 2 };

struct RelatedElementResult {
  Types relationship_type;
  Types element_type;
  Relationship* relationship;
  Element* element;
};

struct MemberRequest {
  Element& element;
  Types relationship;
  Ownership ownership = Ownership::automatic;
  NameID name = NameID::Regular;
};

struct ContainerRef {
  Element& owner;
  GenericRelatedElements& container;
  const RelatedElementsConfig& config;
  Ownership ownership = Ownership::automatic;
};

struct PushBackChainArgs {
  Element& owner;
  GenericRelatedElements& container;
  Types relationship;
  std::span<Feature* const> chain;
};

class RelatedElements {
 public:
  using size_type = GenericRelatedElements::size_type;

  static bool check_valid_owner(const Element& owner) noexcept { return owner.is_alive(); }
  static bool check_valid_relationship_type(Types relationship, const RelatedElementsConfig& config) noexcept;
  static bool check_valid_target_type(Types element, const RelatedElementsConfig& config) noexcept;
  static bool check_valid_ownership(Types relationship, Ownership ownership, bool must_own) noexcept;
  static bool ownership_admits(Types relationship, Ownership ownership) noexcept;
  static void assert_related_element_types(Types relationship, const RelatedElementsConfig& config,
                                           Types element, Ownership ownership, bool must_own);

  static RelatedElementResult attach(Element& owner, GenericRelatedElements& container,
                                     Relationship& relationship, Element& element,
                                     RelatedElementOptions options);
  static RelatedElementResult runtime_attach(Element& owner, GenericRelatedElements& container,
                                             const RelatedElementsConfig& config, Relationship& relationship,
                                             Element& element, RelatedElementOptions options);
  static RelatedElementResult adopt(Element& owner, Relationship& relationship, Element& element,
                                    RelatedElementOptions options);

  static RelatedElementResult push_back(const ContainerRef& target, const MemberRequest& request);
  static RelatedElementResult runtime_push_back(const ContainerRef& target, const MemberRequest& request);
  static RelatedElementResult emplace_back(const ContainerRef& target, Types element, Types relationship);
  static RelatedElementResult runtime_emplace_back(const ContainerRef& target, Types element,
                                                   Types relationship);
  static RelatedElementResult insert(const ContainerRef& target, size_type position,
                                     const MemberRequest& request);
  static RelatedElementResult runtime_insert(const ContainerRef& target, size_type position,
                                             const MemberRequest& request);
  static RelatedElementResult emplace_insert(const ContainerRef& target, size_type position, Types element,
                                             Types relationship);
  static RelatedElementResult replace_at(const ContainerRef& target, size_type index,
                                         const MemberRequest& request, bool keep);
  static RelatedElementResult runtime_replace_at(const ContainerRef& target, size_type index,
                                                 const MemberRequest& request, bool keep);
  static RelatedElementResult emplace_replace_at(const ContainerRef& target, size_type index, Types element,
                                                 Types relationship, bool keep);
  static std::optional<RelatedElementResult> at(const GenericRelatedElements& container, size_type index);

  // Swaps a relationship's related element, with the member hooks and the change of ownership.
  static OptionalNodeRef<Element> replace_relationship_end(Element& owner, GenericRelatedElements& container,
                                                           Relationship& relationship, Element& element,
                                                           std::optional<size_type>& hint,
                                                           const Element* expected,
                                                           RelatedElementOptions options, bool keep);
  static OptionalNodeRef<Element> runtime_replace_relationship_end(
      const ContainerRef& target, Relationship& relationship, Element& element,
      std::optional<size_type>& hint, const Element* expected, RelatedElementOptions options, bool keep);
  // Swaps the related element of the row only: no hook, no ownership change, nothing released.
  static OptionalNodeRef<Element> replace_relationship_end_non_notifying(GenericRelatedElements& container,
                                                                         Relationship& relationship,
                                                                         Element& element,
                                                                         std::optional<size_type>& hint,
                                                                         const Element* expected = nullptr);
  static OptionalNodeRef<Element> runtime_replace_relationship_end_non_notifying(
      const ContainerRef& target, Relationship& relationship, Element& element,
      std::optional<size_type>& hint, const Element* expected = nullptr);

  static void detach(Element& owner, Relationship& relationship, Element& element, bool keep);
  static void detach_with(Element& owner, Relationship& relationship, Element& element,
                          bool keep_relationship, bool keep_element);
  static OptionalNodeRef<Element> erase_at(const ContainerRef& target, size_type index, bool keep);
  static OptionalNodeRef<Element> erase_element(const ContainerRef& target, const Element& element,
                                                bool keep);
  static OptionalNodeRef<Element> erase_relationship(const ContainerRef& target,
                                                     const Relationship& relationship, bool keep);
  static void clear(Element& owner, GenericRelatedElements& container);
  static void reserve(Element& owner, GenericRelatedElements& container, size_type count);
  static RelatedElementResult push_back_chain(const PushBackChainArgs& args);
  static RelatedElementResult emplace_filter_package(const ContainerRef& target);

 private:
  static Relationship& create_relationship(Element& owner, Types kind);
  static RelatedElementOptions options_for(Types relationship, Ownership ownership, NameID name) noexcept;
  static RelatedElementResult attach_steps(Element& owner, Relationship& relationship,
                                           Types relationship_type, Element& element,
                                           RelatedElementOptions options);
};

}  // namespace norvex::sysml::detail

namespace norvex::sysml {

// The typed view of one container of one owner.
template <class Container>
class RelatedElementsAdapter {
 public:
  using size_type = GenericRelatedElements::size_type;

  RelatedElementsAdapter(Element& owner, Container& container,
                         detail::Ownership ownership = detail::Ownership::automatic) noexcept
      : owner_{&owner}, container_{&container}, ownership_{ownership} {}

  Container& container() const noexcept { return *container_; }
  Element& owner() const noexcept { return *owner_; }
  detail::Ownership ownership() const noexcept { return ownership_; }
  size_type size() const noexcept { return container_->size(); }

  detail::RelatedElementResult push_back(Element& element, Types relationship,
                                         NameID name = NameID::Regular) const {
    return detail::RelatedElements::runtime_push_back(ref(), {element, relationship, ownership_, name});
  }
  detail::RelatedElementResult emplace_back(Types element, Types relationship) const {
    return detail::RelatedElements::runtime_emplace_back(ref(), element, relationship);
  }
  detail::RelatedElementResult insert(size_type position, Element& element, Types relationship) const {
    return detail::RelatedElements::runtime_insert(ref(), position, {element, relationship, ownership_});
  }
  detail::RelatedElementResult replace_at(size_type index, Element& element, Types relationship,
                                          bool keep = false) const {
    return detail::RelatedElements::runtime_replace_at(ref(), index, {element, relationship, ownership_},
                                                       keep);
  }
  std::optional<detail::RelatedElementResult> at(size_type index) const {
    return detail::RelatedElements::at(*container_, index);
  }
  OptionalNodeRef<Element> erase_at(size_type index, bool keep = false) const {
    return detail::RelatedElements::erase_at(ref(), index, keep);
  }
  OptionalNodeRef<Element> erase_element(const Element& element, bool keep = false) const {
    return detail::RelatedElements::erase_element(ref(), element, keep);
  }
  OptionalNodeRef<Element> erase_relationship(const Relationship& relationship, bool keep = false) const {
    return detail::RelatedElements::erase_relationship(ref(), relationship, keep);
  }
  void clear() const { detail::RelatedElements::clear(*owner_, *container_); }
  OptionalNodeRef<Element> runtime_replace_relationship_end_non_notifying(Relationship& relationship,
                                                                          Element& element) const {
    std::optional<size_type> hint;
    return detail::RelatedElements::runtime_replace_relationship_end_non_notifying(ref(), relationship,
                                                                                   element, hint);
  }

 private:
  detail::ContainerRef ref() const { return {*owner_, *container_, Container::config(), ownership_}; }

  Element* owner_;
  Container* container_;
  detail::Ownership ownership_;
};

}  // namespace norvex::sysml
