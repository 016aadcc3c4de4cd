#pragma once
// A library-like model for the cache tests: nested packages and types that carry the qualified names
// the cache looks for, spread over documents, and a lookup over the documents' top-level names that
// works as the static index does (first document first).

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::stdlib::testing {

// Elements under qualified names, made on demand: every prefix of a name becomes a package at the
// top and a classifier below, unless a name of its own asks for another metaclass.
class Library {
 public:
  explicit Library(std::vector<std::string> document_urls) {
    for (const auto& url : document_urls) documents_.push_back(sysml::testing::new_document(url));
  }

  // The element named `name` in document `document`, made with metaclass `kind` when missing.
  Element& add(NameSegments name, Types kind, std::size_t document = 0) {
    Element* current = nullptr;
    std::string key;
    for (std::size_t i = 0; i < name.size(); ++i) {
      key += std::string{name[i]} + "\x1f";
      auto [it, added] = elements_.try_emplace(key, nullptr);
      if (added) {
        Types made = i + 1 == name.size() ? kind : i == 0 ? Types::Package : Types::Classifier;
        Namespace& owner = current == nullptr ? *documents_[document]->root() : current->cast<Namespace>();
        Element& element = owner.document_ref().construct(made);
        sysml::testing::add_member(owner, element);
        element.set_declared_name(StringID(name[i]));
        it->second = &element;
      }
      current = it->second;
    }
    return *current;
  }

  Element& add(std::initializer_list<std::string_view> name, Types kind, std::size_t document = 0) {
    std::vector<std::string_view> segments{name};
    return add(NameSegments{segments}, kind, document);
  }

  // What the static index answers: the first document whose root has a member of the first name,
  // then the named members along the rest. A Library is itself an ElementLookup.
  OptionalNodeRef<Element> operator()(NameSegments name, AcceptedKinds accepted) {
    ++lookups;
    for (const auto& document : documents_) {
      auto top = document->root()->find_member(StringID(name.front()));
      if (top) return follow_qualified_name(*top, name, accepted);
    }
    return {};
  }

  SysMLDocument& document(std::size_t i) { return *documents_[i]; }

  std::size_t lookups = 0;

 private:
  std::vector<Ref<SysMLDocument>> documents_;
  std::map<std::string, Element*> elements_;
};

}  // namespace norvex::sysml::stdlib::testing
