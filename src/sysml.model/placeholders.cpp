#include "sysml.model/placeholders.hpp"

#include <array>
#include <stdexcept>

#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"

namespace norvex::sysml {

namespace {

constexpr std::string_view placeholder_url = "memory://placeholders.sysml";

Ref<SysMLDocument> make_placeholder_document() {
  DocumentOptions options;
  options.url = boost::urls::url(placeholder_url);
  options.language = StringID("sysml");
  options.tier = DocumentTier::Project;
  options.document_id = DocumentID{~std::uint32_t{0}};
  options.owning_library = LibraryID{~std::uint32_t{0}};
  // References to placeholders keep only a count on this document. Back-reference records would hold
  // every referring document from here, the process-wide owner, so no referrer could ever be freed;
  // and the document is never released, so there is nothing the records would be needed to detach.
  options.reference_tracking = ReferenceTracking::Untracked;
  Ref<SysMLDocument> document = make_document(std::move(options));

  // Interned once and held for the life of the process.
  static const StringID classifier_name{"<placeholder Classifier>"};
  static const StringID namespace_name{"<placeholder Namespace>"};
  static const StringID feature_name{"<placeholder Feature>"};
  static const StringID metaclass_name{"<placeholder Metaclass>"};
  static const StringID membership_name{"<placeholder Membership>"};
  static const StringID conjugated_port_name{"<placeholder ConjugatedPortDefinition>"};
  const std::pair<Types, const StringID*> elements[]{
      {Types::Classifier, &classifier_name}, {Types::Namespace, &namespace_name},
      {Types::Feature, &feature_name},       {Types::Metaclass, &metaclass_name},
      {Types::Membership, &membership_name}, {Types::ConjugatedPortDefinition, &conjugated_port_name},
  };
  for (auto [type, name] : elements) {
    Element* element = document->try_construct(type);
    if (element == nullptr) throw std::runtime_error(fmt::format("Cannot construct a placeholder {}", type));
    element->set_declared_name(*name);
  }
  return document;
}

// The first live element of the metaclass's pool, or the second when `skip_root` (the Namespace pool
// starts with the document root).
Element* first_placeholder(Types type, bool skip_root = false) {
  ArenaItems items = placeholder_document()->elements_of_type(type);
  auto it = items.begin();
  NORVEX_PRECONDITION(it != std::default_sentinel, "The placeholder pool of {} is empty", type);
  if (skip_root) {
    ++it;
    NORVEX_POSTCONDITION(it != std::default_sentinel, "The placeholder pool of {} has no second element",
                         type);
  }
  return *it;
}

enum class Slot : std::uint8_t {
  Membership,
  Metaclass,
  ConjugatedPort,
  Classifier,
  Type,
  Feature,
  Namespace,
  Element
};

// The accessor that stands for each metaclass, by the first matching rule of the metaclass tree.
Slot slot_of(Types type) noexcept {
  if (is_subtype_of(type, Types::Membership)) return Slot::Membership;
  if (type == Types::Metaclass) return Slot::Metaclass;
  if (type == Types::ConjugatedPortDefinition) return Slot::ConjugatedPort;
  if (is_subtype_of(type, Types::Classifier)) return Slot::Classifier;
  if (type == Types::Type) return Slot::Type;
  if (is_subtype_of(type, Types::Feature)) return Slot::Feature;
  if (type == Types::Namespace || type == Types::Package || type == Types::LibraryPackage)
    return Slot::Namespace;
  return Slot::Element;
}

}  // namespace

Document<SysMLTraits>* placeholder_document() {
  static Ref<SysMLDocument> owner = make_placeholder_document();
  static SysMLDocument* const document = owner.get();
  return document;
}

NodeRef<Element> placeholder_element_reference() {
  static Element* const element = first_placeholder(Types::Namespace, true);
  return NodeRef<Element>(*element);
}

NodeRef<Namespace> placeholder_namespace_reference() {
  static Namespace* const element = static_cast<Namespace*>(first_placeholder(Types::Namespace, true));
  return NodeRef<Namespace>(*element);
}

NodeRef<Type> placeholder_type_reference() {
  static Type* const element = static_cast<Type*>(first_placeholder(Types::Classifier));
  return NodeRef<Type>(*element);
}

NodeRef<Classifier> placeholder_classifier_reference() {
  static Classifier* const element = static_cast<Classifier*>(first_placeholder(Types::Classifier));
  return NodeRef<Classifier>(*element);
}

NodeRef<Feature> placeholder_feature_reference() {
  static Feature* const element = static_cast<Feature*>(first_placeholder(Types::Feature));
  return NodeRef<Feature>(*element);
}

NodeRef<Metaclass> placeholder_metaclass_reference() {
  static Metaclass* const element = static_cast<Metaclass*>(first_placeholder(Types::Metaclass));
  return NodeRef<Metaclass>(*element);
}

NodeRef<Membership> placeholder_membership_reference() {
  static Membership* const element = static_cast<Membership*>(first_placeholder(Types::Membership));
  return NodeRef<Membership>(*element);
}

NodeRef<ConjugatedPortDefinition> placeholder_conjugated_port_definition_reference() {
  static ConjugatedPortDefinition* const element =
      static_cast<ConjugatedPortDefinition*>(first_placeholder(Types::ConjugatedPortDefinition));
  return NodeRef<ConjugatedPortDefinition>(*element);
}

NodeRef<Element> select_placeholder_reference(Types type) {
  static const std::array<Slot, metaclass_count> slots = [] {
    std::array<Slot, metaclass_count> table{};
    for (std::size_t i = 0; i < metaclass_count; ++i) table[i] = slot_of(static_cast<Types>(i));
    return table;
  }();
  switch (slots[static_cast<std::size_t>(type)]) {
    case Slot::Membership:
      return placeholder_membership_reference();
    case Slot::Metaclass:
      return placeholder_metaclass_reference();
    case Slot::ConjugatedPort:
      return placeholder_conjugated_port_definition_reference();
    case Slot::Classifier:
      return placeholder_classifier_reference();
    case Slot::Type:
      return placeholder_type_reference();
    case Slot::Feature:
      return placeholder_feature_reference();
    case Slot::Namespace:
      return placeholder_namespace_reference();
    case Slot::Element:
      break;
  }
  return placeholder_element_reference();
}

bool is_placeholder(const Element& element) noexcept {
  return element.document() == static_cast<const BasicDocument*>(placeholder_document());
}

}  // namespace norvex::sysml
