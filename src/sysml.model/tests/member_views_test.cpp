#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/member_range.hpp"
#include "sysml.model/tests/path_fixture.hpp"
#include "sysml.model/walks/filters.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_member;
using testing::named;
using testing::new_document;

class MemberViewsTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document("memory://views.sysml");

  Feature& directed(Type& owner, std::string_view name, FeatureDirectionKind direction) {
    auto& f = named<Feature>(*doc, name);
    add_member(owner, f, Types::FeatureMembership);
    f.set_direction(direction);
    return f;
  }

  static std::vector<const Element*> members(const MemberRangeRef& range) {
    std::vector<const Element*> out;
    auto record = [&](const RelatedElement<Membership, Element>& v) { out.push_back(v.element); };
    auto visitor = wrap_related_visitor<Membership, Element>(record);
    visit_member_range(range, visitor);
    return out;
  }
  static std::vector<const Element*> features(const DirectedMemberRange& range) {
    std::vector<const Element*> out;
    auto record = [&](const RelatedElement<FeatureMembership, Feature>& v) { out.push_back(v.element); };
    auto visitor = wrap_related_visitor<FeatureMembership, Feature>(record, true,
                                                                    filters::WithDirection{range.direction});
    visit_member_range(range.range, visitor);
    return out;
  }
};

TEST_F(MemberViewsTest, SelectorsOfTheViews) {
  auto& package = named<Package>(*doc, "P");
  auto& type = named<PartDefinition>(*doc, "D");
  struct Case {
    MemberRangeRef range;
    std::uint32_t selector;
  };
  const std::vector<Case> cases{
      {package.owned_membership(), 0},
      {package.owned_import(), 2},
      {package.membership(), 65536},
      {type.membership(), 65792},
      {package.imported_membership(), 131072},
      {type.owned_specialization(), 4},
      {type.owned_feature(), 3},
      {type.feature_membership(), 259},
      {type.inherited_membership(), 512},
      {type.inherited_feature(), 515},
      {type.type_relationships_range(), 5},
  };
  for (const auto& [range, selector] : cases) {
    EXPECT_EQ(range.selector, selector);
    EXPECT_TRUE(range.include_implied);
  }
}

TEST_F(MemberViewsTest, MembershipIncludesInheritedAndImportedMembers) {
  auto& general = named<Type>(*doc, "G");
  auto& inherited = named<Feature>(*doc, "inherited");
  add_member(general, inherited, Types::FeatureMembership);
  auto& type = named<Type>(*doc, "T");
  auto& own = named<Feature>(*doc, "own");
  add_member(type, own, Types::FeatureMembership);
  relate(type, general, Types::Specialization);
  auto& library = named<Package>(*doc, "L");
  auto& imported = named<Package>(*doc, "imported");
  add_member(library, imported);
  testing::children(type).push_back(library, Types::NamespaceImport);

  EXPECT_EQ(members(type.owned_member()), (std::vector<const Element*>{&own}));
  EXPECT_EQ(members(type.membership()), (std::vector<const Element*>{&own, &inherited, &imported}));
  EXPECT_EQ(members(type.inherited_membership()), (std::vector<const Element*>{&inherited}));
  EXPECT_EQ(members(type.imported_membership()), (std::vector<const Element*>{&imported}));
}

TEST_F(MemberViewsTest, InputsAndOutputsThroughConjugation) {
  auto& original = named<Type>(*doc, "O");
  auto& in = directed(original, "in", FeatureDirectionKind::in);
  auto& out = directed(original, "out", FeatureDirectionKind::out);
  auto& both = directed(original, "both", FeatureDirectionKind::inout);
  EXPECT_EQ(features(original.input()), (std::vector<const Element*>{&in, &both}));
  EXPECT_EQ(features(original.output()), (std::vector<const Element*>{&out, &both}));

  auto& conjugate = named<Type>(*doc, "C");
  relate(conjugate, original, Types::Conjugation);
  EXPECT_EQ(features(conjugate.input()), (std::vector<const Element*>{&out, &both}));
  EXPECT_TRUE(features(conjugate.owned_input()).empty());

  // Two conjugations cancel.
  auto& twice = named<Type>(*doc, "CC");
  relate(twice, conjugate, Types::Conjugation);
  EXPECT_EQ(features(twice.input()), (std::vector<const Element*>{&in, &both}));
}

TEST_F(MemberViewsTest, ConjugationCyclesEnd) {
  auto &a = named<Type>(*doc, "A"), &b = named<Type>(*doc, "B"), &c = named<Type>(*doc, "C");
  relate(a, b, Types::Conjugation);
  relate(b, c, Types::Conjugation);
  relate(c, a, Types::Conjugation);
  // A → B → C → A: the first repeated type is A, reached after three flips.
  const DirectedMemberRange in = a.input();
  EXPECT_EQ(in.range.element, &a);
  EXPECT_EQ(in.direction, FeatureDirectionKind::out);
  auto& self = named<Type>(*doc, "S");
  relate(self, self, Types::Conjugation);
  EXPECT_EQ(self.input().range.element, &self);
  EXPECT_EQ(self.input().direction, FeatureDirectionKind::out);

  auto &d = named<Type>(*doc, "D"), &e = named<Type>(*doc, "E"), &f = named<Type>(*doc, "F"),
       &g = named<Type>(*doc, "G");
  relate(d, e, Types::Conjugation);
  relate(e, f, Types::Conjugation);
  relate(f, g, Types::Conjugation);
  relate(g, f, Types::Conjugation);
  // D → E → F → G → F: F repeats after four steps taken.
  EXPECT_EQ(d.input().range.element, &f);
  EXPECT_EQ(d.input().direction, FeatureDirectionKind::in);
}

}  // namespace
}  // namespace norvex::sysml
