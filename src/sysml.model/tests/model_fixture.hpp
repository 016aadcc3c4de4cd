#pragma once
// Small model documents for the tests: documents with roots, and helpers that attach members through
// the adapters the way the builders do.

#include <gtest/gtest.h>

#include <string_view>

#include "sysml.model/document.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::sysml::testing {

inline DocumentOptions options(std::string_view url = "memory://test.sysml") {
  DocumentOptions o;
  o.url = boost::urls::url(url);
  o.language = StringID("sysml");
  return o;
}

inline Ref<SysMLDocument> new_document(std::string_view url = "memory://test.sysml") {
  return make_document_st(options(url));
}

inline RelatedElementsAdapter<Namespace::ChildrenContainer> children(Namespace& ns) {
  return {ns, ns.children()};
}

// Adds `member` to the namespace through a new OwningMembership (or the given kind) and returns it.
inline Membership& add_member(Namespace& ns, Element& member, Types kind = Types::OwningMembership) {
  return static_cast<Membership&>(*children(ns).push_back(member, kind).relationship);
}

template <class T>
T& add_new_member(Namespace& ns, Types kind = Types::OwningMembership) {
  T& element = ns.document_ref().template create<T>();
  add_member(ns, element, kind);
  return element;
}

// Makes `owner` own a new relationship of `kind` in its document that owns `member`.
inline Relationship& own(Element& owner, Element& member, Types kind = Types::OwningMembership) {
  auto& relationship = static_cast<Relationship&>(owner.document_ref().construct(kind));
  Element::take_ownership(owner, relationship);
  relationship.set_related_element(member, RelatedElementOptions::owning());
  return relationship;
}

// Makes `general` a general of `specific` through a new relationship of `kind` in its heritage list.
inline Relationship& relate(Type& specific, Type& general, Types kind,
                            detail::Ownership ownership = detail::Ownership::automatic) {
  RelatedElementsAdapter<Type::HeritageContainer> heritage{specific, specific.heritage_container(),
                                                           ownership};
  return static_cast<Relationship&>(*heritage.push_back(general, kind).relationship);
}

// Makes `chained` the chain of the given features, in order.
inline void chain(Feature& chained, std::initializer_list<Feature*> links) {
  RelatedElementsAdapter<Type::TypeRelationshipsContainer> rows{chained,
                                                                chained.type_relationships_container()};
  for (Feature* link : links) rows.push_back(*link, Types::FeatureChaining);
}

// Processes the messages between documents until none is left, as the build does between stages.
inline void settle(std::initializer_list<BasicDocument*> documents) {
  for (bool busy = true; busy;) {
    busy = false;
    for (BasicDocument* d : documents) busy |= d->messages().drain() != 0;
  }
}

// Unties documents that refer to each other, so that the references they hold on each other go and
// both can be freed: clears each, then processes the messages the clearing sent.
inline void untie(std::initializer_list<BasicDocument*> documents) {
  for (BasicDocument* d : documents) static_cast<SysMLDocument*>(d)->clear();
  for (bool busy = true; busy;) {
    busy = false;
    for (BasicDocument* d : documents) busy |= d->messages().drain() != 0;
    busy |= placeholder_document()->messages().drain() != 0;
  }
}

inline std::uint32_t empty_name_handles() { return StringID{}.entry()->handles.load() - 1; }

class ModelTest : public norvex::testing::ContractCapture {};

// A test with one document whose root receives the elements it makes.
class DocumentTest : public ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document();

  template <class T>
  T& make() {
    return add_new_member<T>(*doc->root());
  }
};

}  // namespace norvex::sysml::testing
