#pragma once
// What a round trip compares beside the S-expression dump: every owned element in pre-order with its
// metaclass, flag bytes, names and values (literals, comment bodies, languages), the number of notes
// attached to elements and references, and the number of elements of each metaclass.

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#include "basic_parser/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/comment.hpp"
#include "sysml.model/types/literal_values.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml::testing {

class OwnedChildren final : public ChildrenVisitor {
 public:
  explicit OwnedChildren(const Element& owner) : owner_(owner) {}
  VisitAction visit(std::span<Element* const> elements) override {
    for (Element* e : elements) add(e);
    return VisitAction::Continue;
  }
  VisitAction visit(const NodeRefVector<Element>& vector) override {
    for (Element* e : vector.elements()) add(e);
    return VisitAction::Continue;
  }
  VisitAction visit(const GenericRelatedElements& related) override {
    for (Element* e : related.relationships()) add(e);
    for (Element* e : related.related_elements()) add(e);
    return VisitAction::Continue;
  }
  std::vector<const Element*> children;

 private:
  void add(const Element* e) {
    if (e == nullptr || e->parent_element() != &owner_) return;
    for (const Element* seen : children) {
      if (seen == e) return;
    }
    children.push_back(e);
  }
  const Element& owner_;
};

inline std::string element_facts(const Element& element) {
  std::string facts = fmt::format("{}", element.type_id());
  const auto bytes = element.flag_bytes();
  // Byte 0 keeps the state of semantic analysis and the released mark; the rest are model flags.
  facts += fmt::format(" [{:02x} {:02x} {:02x} {:02x} {:02x} {:02x} {:02x}]", bytes[0] & 0xEC, bytes[1],
                       bytes[2], bytes[3], bytes[4], bytes[5], bytes[6]);
  if (auto name = element.declared_name()) facts += fmt::format(" name={:?}", name->view());
  if (auto name = element.declared_short_name()) facts += fmt::format(" short={:?}", name->view());
  switch (element.type_id()) {
    case Types::LiteralString:
      facts += fmt::format(" value={:?}", static_cast<const LiteralString&>(element).value());
      break;
    case Types::LiteralRational:
      facts += fmt::format(" value={}", static_cast<const LiteralRational&>(element).value());
      break;
    case Types::LiteralInteger:
      facts += fmt::format(" value={}", static_cast<const LiteralInteger&>(element).value());
      break;
    case Types::LiteralBoolean:
      facts += fmt::format(" value={}", static_cast<const LiteralBoolean&>(element).value());
      break;
    case Types::Comment:
    case Types::Documentation: {
      const auto& comment = static_cast<const Comment&>(element);
      facts += fmt::format(" body={:?} locale={:?}", comment.body(), comment.locale().value_or("-"));
      break;
    }
    case Types::TextualRepresentation: {
      const auto& rep = static_cast<const TextualRepresentation&>(element);
      facts += fmt::format(" language={:?} body={:?}", rep.language().view(), rep.body());
      break;
    }
    default:
      break;
  }
  return facts;
}

inline void collect_facts(const Element& element, std::vector<std::string>& out, std::size_t depth = 0) {
  out.push_back(std::string(depth * 2, ' ') + element_facts(element));
  OwnedChildren children(element);
  element.visit_all_owned(children);
  for (const Element* child : children.children) collect_facts(*child, out, depth + 1);
}

// The number of owned elements of each metaclass in the tree.
inline void count_metaclasses(const Element& element, std::map<Types, std::size_t>& counts) {
  ++counts[element.type_id()];
  OwnedChildren children(element);
  element.visit_all_owned(children);
  for (const Element* child : children.children) count_metaclasses(*child, counts);
}

inline std::size_t count_notes(const Element& element) {
  std::size_t count = static_cast<const BasicAstNode&>(element).comments().size();
  OwnedChildren children(element);
  element.visit_all_owned(children);
  for (const Element* child : children.children) count += count_notes(*child);
  return count;
}

inline std::size_t count_reference_notes(const BasicDocument& document) {
  std::size_t count = 0;
  if (const ParseResult* result = document.parse_result()) {
    for (const Reference& reference : result->references) {
      count += ::norvex::detail::comments_of(reference.comments).size();
    }
  }
  return count;
}

}  // namespace norvex::sysml::testing
