#include "sysml.model/type_members.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_new_member;

class TypeMembersTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = testing::new_document();
  Package& pkg = add_new_member<Package>(*doc->root());
  Classifier& type = add_new_member<Classifier>(pkg);

  template <class V>
  static std::vector<Element*> elements_of(const V& visitable) {
    std::vector<Element*> out;
    visitable.visit([&](const auto& value) { out.push_back(value.element); });
    return out;
  }
};

// Each view keeps its own relationship kind out of the shared type-relationship list, in list order.
TEST_F(TypeMembersTest, TypeRelationshipViewsKeepTheirKind) {
  auto& a = add_new_member<Classifier>(pkg);
  auto& b = add_new_member<Classifier>(pkg);
  auto& c = add_new_member<Classifier>(pkg);
  RelatedElementsAdapter<Type::TypeRelationshipsContainer> rows{type, type.type_relationships_container()};
  rows.push_back(a, Types::Unioning);
  rows.push_back(b, Types::Intersecting);
  rows.push_back(c, Types::Unioning);
  rows.push_back(a, Types::Disjoining);
  rows.push_back(b, Types::Differencing);

  EXPECT_EQ(elements_of(owned_unionings(type)), (std::vector<Element*>{&a, &c}));
  EXPECT_EQ(elements_of(owned_intersectings(type)), std::vector<Element*>{&b});
  EXPECT_EQ(elements_of(owned_disjoinings(type)), std::vector<Element*>{&a});
  EXPECT_EQ(elements_of(owned_differencings(type)), std::vector<Element*>{&b});
  auto& other = add_new_member<Classifier>(pkg);
  EXPECT_TRUE(owned_unionings(other).empty());
}

// The declared multiplicity is the slot's range; the body's multiplicities do not count, and a slot
// whose member is another kind has none.
TEST_F(TypeMembersTest, DeclaredMultiplicityFromTheSlot) {
  EXPECT_EQ(declared_multiplicity(type), nullptr);
  add_new_member<MultiplicityRange>(type);
  EXPECT_EQ(declared_multiplicity(type), nullptr);

  auto record = declared_multiplicity_member(type).add_member_element();
  EXPECT_EQ(record.relationship_type, Types::OwningMembership);
  EXPECT_EQ(type.declared_multiplicity_member(), record.relationship.get());
  EXPECT_EQ(declared_multiplicity(type), record.element.get());
  EXPECT_EQ(type.multiplicity(), record.element.get());

  OwnedFeatureAccessor<true>{&type, type.declared_multiplicity_slot()}.set_member_element(Types::Feature);
  EXPECT_EQ(declared_multiplicity(type), nullptr);
  declared_multiplicity_member(type).remove_member_element();
  EXPECT_EQ(type.declared_multiplicity_member(), nullptr);
}

}  // namespace
}  // namespace norvex::sysml
