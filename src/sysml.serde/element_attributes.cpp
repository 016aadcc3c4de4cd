// The attribute steps that every element's writer runs (owner attributes, hand-over, element
// attributes), the small queuing operations of the per-metaclass writers, and the non-template list
// writers.

#include <array>
#include <vector>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.serde/accepter.hpp"
#include "sysml.serde/generated/attribute_keys.hpp"
#include "sysml.serde/list_writers.hpp"

namespace norvex::sysml::serde {
namespace {

constexpr std::array<std::string_view, 3> direction_texts{"in", "inout", "out"};
constexpr std::array<std::string_view, 2> portion_texts{"timeslice", "snapshot"};

template <std::size_t N>
std::string_view enum_text(const std::array<std::string_view, N>& texts, std::uint8_t code) noexcept {
  return code < N ? texts[code] : std::string_view{"unknown"};
}

}  // namespace

void Accepter::Text::operator()(std::string_view text) const {
  auto& list = accepter->context_->text_list;
  list.emplace_back(text);
}

bool Accepter::admits(Types relationship_type, const Element* relationship) const noexcept {
  if (options_.include_implied || relationship == nullptr) return true;
  return !(is_subtype_of(relationship_type, Types::Relationship) && relationship->flag(flags::implied));
}

void Accepter::write_common_attributes(const Element& element) {
  write_owner_attributes(element);
  flush_attributes();
  write_element_attributes(element);
}

void Accepter::write_owner_attributes(const Element& element) {
  if (options_.include_derived) {
    queue_attribute(keys::Element::is_library_element, element.is_library_element());
    const Element* owner = element.owner().get();
    write_optional_reference(element, keys::Element::owner, owner);
    write_optional_reference(element, keys::Element::owning_membership, element.owning_membership().get());
    write_optional_reference(element, keys::Element::owning_namespace,
                             owner != nullptr ? owner->try_cast<Namespace>() : nullptr);
  }
  write_optional_reference(element, keys::Element::owning_relationship, element.owning_relationship().get());
}

void Accepter::write_element_attributes(const Element& element) {
  {
    // The model keeps no alias identifiers; the list is still made and released as the interface says.
    std::vector<StringID> aliases;
    for (const auto& alias : element.alias_ids()) aliases.emplace_back(alias);
    write_name_list(element, keys::Element::alias_ids, aliases);
  }
  if (options_.include_derived) {
    write_related_list<Related>(element, keys::Element::documentation,
                                Visitable<Relationship, Documentation>{element.documentation()});
    write_related_list<Relationships>(element, keys::Element::owned_annotation,
                                      Visitable<Annotation, Element>{element.owned_annotations()});
    write_related_list<Related>(element, keys::Element::owned_element,
                                Visitable<Relationship, Element, always_true_t, projections::OwnedElements>{
                                    element.owned_relationships()});
  }
  write_related_list<Relationships>(element, keys::Element::owned_relationship,
                                    Visitable<Relationship, Element>{element.owned_relationships()});
  if (options_.include_derived) {
    write_related_list<Related>(
        element, keys::Element::textual_representation,
        Visitable<Relationship, TextualRepresentation>{element.textual_representations()});
  }
}

void Accepter::queue_element_id(const AttributeKey& key, const Element* element) {
  if (element != nullptr) queue_attribute(key, context_->element_id(*element).id);
}

void Accepter::write_optional_reference(const Element& element, const AttributeKey& key,
                                        const Element* target) {
  if (target != nullptr) {
    write_reference(element, key, *target);
  } else {
    write_null_attribute(element, key);
  }
}

void Accepter::write_enum_attribute(const Element& element, const AttributeKey& key,
                                    std::optional<FeatureDirectionKind> value) {
  if (value) {
    queue_attribute(key, enum_text(direction_texts, static_cast<std::uint8_t>(*value)));
  } else {
    write_null_attribute(element, key);
  }
}

void Accepter::write_enum_attribute(const Element& element, const AttributeKey& key,
                                    std::optional<PortionKind> value) {
  if (value) {
    queue_attribute(key, enum_text(portion_texts, static_cast<std::uint8_t>(*value)));
  } else {
    write_null_attribute(element, key);
  }
}

void Accepter::write_optional_text(const Element& element, const AttributeKey& key,
                                   std::optional<std::string_view> value) {
  if (value) {
    queue_attribute(key, *value);
  } else {
    write_null_attribute(element, key);
  }
}

void Accepter::write_reference_list(const Element& element, const AttributeKey& key,
                                    std::span<const Element* const> elements) {
  if (!check_presence(element, key, elements.empty())) return;
  if (key.owned) {
    writer_->write_owned_list(attribute_name(key), elements, *context_);
  } else {
    writer_->write_reference_list(attribute_name(key), elements, *context_);
  }
}

void Accepter::write_owned_related_elements(const Element& relationship, const AttributeKey& key) {
  auto& list = context_->element_list;
  detail::ScratchGuard guard{list};
  Related related{this};
  auto visitor = wrap_visitor<Element>(related, filters::NotAnnotation{});
  relationship.do_visit(static_cast<AstNodeVisitor<Element>&>(visitor));
  write_reference_list(relationship, key, list);
}

void Accepter::write_text_list(const Element& element, const AttributeKey& key, const MemberRangeRef& range) {
  auto& texts = context_->text_list;
  detail::ScratchGuard guard{texts};
  MemberRangeRef walked = range;
  walked.include_implied = options_.include_implied;
  Text text{this};
  Visitable<OwningMembership, Documentation, always_true_t, projections::DocumentationText>{walked}.visit(
      text);
  if (!check_presence(element, key, texts.empty())) return;
  writer_->write_string_list(attribute_name(key), texts);
}

}  // namespace norvex::sysml::serde
