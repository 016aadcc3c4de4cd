#pragma once
// A small named model for the path, identifier, walk and dump tests:
// root ─ P ─ A ─ { b, 'my part', (anonymous) ─ { c } }
//          └ x (typed by A)

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml::testing {

template <class T>
T& named(SysMLDocument& doc, std::string_view name, std::string_view short_name = {}) {
  T& element = doc.create<T>();
  if (!name.empty()) element.set_declared_name(StringID(name));
  if (!short_name.empty()) element.set_declared_short_name(StringID(short_name));
  return element;
}

class ElementPathTest : public testing::ModelTest {
 protected:
  explicit ElementPathTest(std::string_view url = "memory://paths.sysml") : doc(new_document(url)) {}

  void SetUp() override {
    root = doc->root();
    P = &named<Package>(*doc, "P");
    pm = &add_member(*root, *P);
    A = &named<PartDefinition>(*doc, "A");
    am = &add_member(*P, *A);
    b = &named<PartUsage>(*doc, "b");
    bm = &add_member(*A, *b);
    spaced = &named<PartUsage>(*doc, "my part");
    add_member(*A, *spaced);
    anonymous = &doc->create<PartUsage>();
    anon_m = &add_member(*A, *anonymous);
    c = &named<PartUsage>(*doc, "c");
    add_member(*anonymous, *c);
    x = &named<PartUsage>(*doc, "x");
    add_member(*P, *x);
    RelatedElementsAdapter<Type::HeritageContainer> heritage{*x, x->heritage_container()};
    typing = heritage.push_back(*A, Types::FeatureTyping).relationship;
  }

  Ref<SysMLDocument> doc;
  Namespace* root = nullptr;
  Package* P = nullptr;
  PartDefinition* A = nullptr;
  PartUsage *b = nullptr, *spaced = nullptr, *anonymous = nullptr, *c = nullptr, *x = nullptr;
  Membership *pm = nullptr, *am = nullptr, *bm = nullptr, *anon_m = nullptr;
  Element* typing = nullptr;
};

}  // namespace norvex::sysml::testing
