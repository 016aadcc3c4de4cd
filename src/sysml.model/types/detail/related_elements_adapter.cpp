#include "sysml.model/types/detail/related_elements_adapter.hpp"

#include <fmt/format.h>

#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/class/feature.hpp"
#include "sysml.model/generated/class/relationship.hpp"

namespace norvex::sysml::detail {

namespace {

// Formats a list of metaclasses joined by " | ".
struct Alternatives {
  std::span<const Types> types;
};

}  // namespace

}  // namespace norvex::sysml::detail

template <>
struct fmt::formatter<norvex::sysml::detail::Alternatives> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  template <class Context>
  auto format(const norvex::sysml::detail::Alternatives& list, Context& ctx) const {
    auto out = ctx.out();
    bool first = true;
    for (auto t : list.types) {
      if (!first) out = fmt::format_to(out, " | ");
      first = false;
      out = fmt::format_to(out, "{}", t);
    }
    return out;
  }
};

namespace norvex::sysml::detail {

bool RelatedElements::check_valid_relationship_type(Types relationship,
                                                    const RelatedElementsConfig& config) noexcept {
  return mask_admits(config.relationship_mask, relationship);
}

bool RelatedElements::check_valid_target_type(Types element, const RelatedElementsConfig& config) noexcept {
  return mask_admits(config.target_mask, element);
}

bool RelatedElements::ownership_admits(Types relationship, Ownership ownership) noexcept {
  switch (ownership) {
    case Ownership::owned:
      return true;
    case Ownership::automatic:
      return owns_related_element(relationship);
    case Ownership::referenced:
      return false;
  }
  return false;
}

bool RelatedElements::check_valid_ownership(Types relationship, Ownership ownership, bool must_own) noexcept {
  return !must_own || ownership_admits(relationship, ownership);
}

void RelatedElements::assert_related_element_types(Types relationship, const RelatedElementsConfig& config,
                                                   Types element, Ownership ownership, bool must_own) {
  NORVEX_PRECONDITION(RelatedElements::check_valid_relationship_type(relationship, config),
                      "Invalid relationship type {}, expected {}", relationship,
                      Alternatives{config.relationship_types});
  NORVEX_PRECONDITION(RelatedElements::check_valid_target_type(element, config),
                      "Invalid target type {}, expected {}", element, Alternatives{config.target_types});
  NORVEX_PRECONDITION(RelatedElements::check_valid_ownership(relationship, ownership, must_own),
                      "Only OwningMembership or Annotation can own their targets, got {}", relationship);
  NORVEX_PRECONDITION(is_valid_relationship_target(relationship, element),
                      "Invalid {} target type {}, expected {}", relationship, element,
                      Alternatives{valid_relationship_targets(relationship)});
}

Relationship& RelatedElements::create_relationship(Element& owner, Types kind) {
  return owner.document_ref().construct(kind).cast<Relationship>();
}

RelatedElementOptions RelatedElements::options_for(Types relationship, Ownership ownership,
                                                   NameID name) noexcept {
  bool owned = ownership == Ownership::owned ||
               (ownership == Ownership::automatic && owns_related_element(relationship));
  return RelatedElementOptions{static_cast<std::uint8_t>(owned ? 1 : 0), name};
}

RelatedElementResult RelatedElements::attach_steps(Element& owner, Relationship& relationship,
                                                   Types relationship_type, Element& element,
                                                   RelatedElementOptions options) {
  Element::take_ownership(owner, relationship);
  relationship.set_related_element(element, options);
  owner.on_member_added(relationship, element);
  return {relationship_type, element.type_id(), &relationship, &element};
}

RelatedElementResult RelatedElements::attach(Element& owner, GenericRelatedElements& container,
                                             Relationship& relationship, Element& element,
                                             RelatedElementOptions options) {
  container.push_back(relationship, element, owner.document_ref().memory_resource());
  return attach_steps(owner, relationship, relationship.type_id(), element, options);
}

RelatedElementResult RelatedElements::runtime_attach(Element& owner, GenericRelatedElements& container,
                                                     const RelatedElementsConfig& config,
                                                     Relationship& relationship, Element& element,
                                                     RelatedElementOptions options) {
  assert_related_element_types(relationship.type_id(), config, element.type_id(),
                               options.owned() ? Ownership::owned : Ownership::referenced, options.owned());
  return attach(owner, container, relationship, element, options);
}

RelatedElementResult RelatedElements::adopt(Element& owner, Relationship& relationship, Element& element,
                                            RelatedElementOptions options) {
  return attach_steps(owner, relationship, relationship.type_id(), element, options);
}

RelatedElementResult RelatedElements::push_back(const ContainerRef& target, const MemberRequest& request) {
  Relationship& relationship = create_relationship(target.owner, request.relationship);
  target.container.push_back_unchecked(relationship, request.element,
                                       target.owner.document_ref().memory_resource());
  return attach_steps(target.owner, relationship, request.relationship, request.element,
                      options_for(request.relationship, request.ownership, NameID::Regular));
}

RelatedElementResult RelatedElements::runtime_push_back(const ContainerRef& target,
                                                        const MemberRequest& request) {
  assert_related_element_types(request.relationship, target.config, request.element.type_id(),
                               request.ownership, false);
  return push_back(target, request);
}

RelatedElementResult RelatedElements::emplace_back(const ContainerRef& target, Types element,
                                                   Types relationship) {
  Element& created = target.owner.document_ref().construct(element);
  return push_back(target, {created, relationship, Ownership::owned, NameID::Regular});
}

RelatedElementResult RelatedElements::runtime_emplace_back(const ContainerRef& target, Types element,
                                                           Types relationship) {
  assert_related_element_types(relationship, target.config, element, Ownership::owned, true);
  return emplace_back(target, element, relationship);
}

RelatedElementResult RelatedElements::insert(const ContainerRef& target, size_type position,
                                             const MemberRequest& request) {
  Relationship& relationship = create_relationship(target.owner, request.relationship);
  target.container.insert_unchecked(position, relationship, request.element,
                                    target.owner.document_ref().memory_resource());
  return attach_steps(target.owner, relationship, request.relationship, request.element,
                      options_for(request.relationship, request.ownership, NameID::Regular));
}

RelatedElementResult RelatedElements::runtime_insert(const ContainerRef& target, size_type position,
                                                     const MemberRequest& request) {
  assert_related_element_types(request.relationship, target.config, request.element.type_id(),
                               request.ownership, false);
  return insert(target, position, request);
}

RelatedElementResult RelatedElements::emplace_insert(const ContainerRef& target, size_type position,
                                                     Types element, Types relationship) {
  assert_related_element_types(relationship, target.config, element, Ownership::owned, true);
  Element& created = target.owner.document_ref().construct(element);
  return insert(target, position, {created, relationship, Ownership::owned, NameID::Regular});
}

std::optional<RelatedElementResult> RelatedElements::at(const GenericRelatedElements& container,
                                                        size_type index) {
  if (index >= container.size()) return std::nullopt;
  return RelatedElementResult{container.relationship_types()[index], container.related_element_types()[index],
                              &container.relationship(index), container.related_elements()[index]};
}

namespace {

// Releases an old related element that the relationship owned and that nothing detached yet.
void release_if_still_owned(Relationship& relationship, Element& element) {
  if (element.parent_element() != nullptr && relationship.is(Types::OwningMembership))
    element.document_ref().release_element(element);
}

}  // namespace

RelatedElementResult RelatedElements::replace_at(const ContainerRef& target, size_type index,
                                                 const MemberRequest& request, bool keep) {
  auto row = at(target.container, index);
  if (!row) return push_back(target, request);
  Relationship* relationship = row->relationship;
  Element* old_element = row->element;
  bool reused = row->relationship_type == request.relationship;
  if (!reused) {
    Relationship& created = create_relationship(target.owner, request.relationship);
    detach(target.owner, *relationship, *old_element, keep);
    relationship = &created;
  }
  target.container.replace_at(index, *relationship, request.element);
  RelatedElementOptions options = options_for(request.relationship, request.ownership, request.name);
  if (reused) {
    if (old_element == &request.element) return *row;
    target.owner.on_member_removed(*relationship, *old_element);
    relationship->remove_target(keep);
    if (!keep) release_if_still_owned(*relationship, *old_element);
  }
  return attach_steps(target.owner, *relationship, request.relationship, request.element, options);
}

RelatedElementResult RelatedElements::runtime_replace_at(const ContainerRef& target, size_type index,
                                                         const MemberRequest& request, bool keep) {
  assert_related_element_types(request.relationship, target.config, request.element.type_id(),
                               request.ownership, false);
  return replace_at(target, index, request, keep);
}

RelatedElementResult RelatedElements::emplace_replace_at(const ContainerRef& target, size_type index,
                                                         Types element, Types relationship, bool keep) {
  assert_related_element_types(relationship, target.config, element, Ownership::owned, true);
  Element& created = target.owner.document_ref().construct(element);
  return replace_at(target, index, {created, relationship, Ownership::owned, NameID::Regular}, keep);
}

OptionalNodeRef<Element> RelatedElements::replace_relationship_end(
    Element& owner, GenericRelatedElements& container, Relationship& relationship, Element& element,
    std::optional<size_type>& hint, const Element* expected, RelatedElementOptions options, bool keep) {
  auto previous = container.replace_related_element_unchecked(relationship, element, hint, expected);
  if (!previous || previous.get() == &element) return previous;
  owner.on_member_removed(relationship, *previous);
  relationship.remove_target(keep);
  if (!keep) release_if_still_owned(relationship, *previous);
  attach_steps(owner, relationship, relationship.type_id(), element, options);
  return previous;
}

OptionalNodeRef<Element> RelatedElements::runtime_replace_relationship_end(
    const ContainerRef& target, Relationship& relationship, Element& element, std::optional<size_type>& hint,
    const Element* expected, RelatedElementOptions options, bool keep) {
  assert_related_element_types(relationship.type_id(), target.config, element.type_id(),
                               options.owned() ? Ownership::owned : Ownership::referenced, options.owned());
  return replace_relationship_end(target.owner, target.container, relationship, element, hint, expected,
                                  options, keep);
}

OptionalNodeRef<Element> RelatedElements::replace_relationship_end_non_notifying(
    GenericRelatedElements& container, Relationship& relationship, Element& element,
    std::optional<size_type>& hint, const Element* expected) {
  return container.replace_related_element_unchecked(relationship, element, hint, expected);
}

OptionalNodeRef<Element> RelatedElements::runtime_replace_relationship_end_non_notifying(
    const ContainerRef& target, Relationship& relationship, Element& element, std::optional<size_type>& hint,
    const Element* expected) {
  assert_related_element_types(relationship.type_id(), target.config, element.type_id(), target.ownership,
                               false);
  return replace_relationship_end_non_notifying(target.container, relationship, element, hint, expected);
}

void RelatedElements::detach(Element& owner, Relationship& relationship, Element& element, bool keep) {
  detach_with(owner, relationship, element, false, keep);
}

void RelatedElements::detach_with(Element& owner, Relationship& relationship, Element& element,
                                  bool keep_relationship, bool keep_element) {
  owner.on_member_removed(relationship, element);
  relationship.remove_target(keep_element);
  if (!keep_relationship) owner.document_ref().release_element(relationship);
  if (!keep_element) release_if_still_owned(relationship, element);
}

OptionalNodeRef<Element> RelatedElements::erase_at(const ContainerRef& target, size_type index, bool keep) {
  auto row = at(target.container, index);
  if (!row) return {};
  detach(target.owner, *row->relationship, *row->element, keep);
  return target.container.remove_at(index);
}

OptionalNodeRef<Element> RelatedElements::erase_element(const ContainerRef& target, const Element& element,
                                                        bool keep) {
  auto elements = target.container.related_elements();
  for (size_type i = 0; i < elements.size(); ++i)
    if (elements[i] == &element) return erase_at(target, i, keep);
  return {};
}

OptionalNodeRef<Element> RelatedElements::erase_relationship(const ContainerRef& target,
                                                             const Relationship& relationship, bool keep) {
  if (auto index = target.container.find_relationship(relationship)) return erase_at(target, *index, keep);
  return {};
}

void RelatedElements::clear(Element& owner, GenericRelatedElements& container) {
  for (size_type i = 0; i < container.size(); ++i)
    detach(owner, container.relationship(i), *container.related_elements()[i], false);
  container.clear();
}

void RelatedElements::reserve(Element& owner, GenericRelatedElements& container, size_type count) {
  container.reserve(count, owner.document_ref().memory_resource());
}

RelatedElementResult RelatedElements::push_back_chain(const PushBackChainArgs& args) {
  NORVEX_PRECONDITION(is_chaining_allowed(args.relationship), "{} cannot be chained", args.relationship);
  Feature& feature = args.owner.document_ref().create<Feature>();
  auto& chainings = feature.type_relationships_container();
  for (Feature* link : args.chain)
    push_back(
        {feature, chainings, std::remove_reference_t<decltype(chainings)>::config(), Ownership::automatic},
        {*link, Types::FeatureChaining, Ownership::automatic, NameID::Regular});
  return push_back({args.owner, args.container, Namespace::ChildrenContainer::config(), Ownership::owned},
                   {feature, args.relationship, Ownership::owned, NameID::Regular});
}

RelatedElementResult RelatedElements::emplace_filter_package(const ContainerRef& target) {
  Element& package = target.owner.document_ref().construct(Types::Package);
  return push_back(target, {package, Types::NamespaceImport, Ownership::owned, NameID::Regular});
}

}  // namespace norvex::sysml::detail
