#include "sysml.model/member_range.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/tests/path_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::named;
using testing::new_document;

constexpr std::uint32_t owned_features = member_selector(MemberGroup::owned_c);
constexpr std::uint32_t features = member_selector(MemberGroup::owned_c, 1);
constexpr std::uint32_t inherited_features = member_selector(MemberGroup::owned_c, 2);
constexpr std::uint32_t members_with_imports = member_selector(MemberGroup::all_owned, 0, 1);
constexpr std::uint32_t imported_only = member_selector(MemberGroup::all_owned, 0, 2);

class MemberRangeTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document("memory://ranges.sysml");

  Feature& feature(Type& owner, std::string_view name,
                   std::optional<VisibilityKind> visibility = std::nullopt) {
    auto& f = named<Feature>(*doc, name);
    auto& membership = add_member(owner, f, Types::FeatureMembership);
    if (visibility) membership.set_visibility(visibility);
    return f;
  }
  Relationship& specialize(Type& specific, Type& general, Types kind = Types::Specialization) {
    RelatedElementsAdapter<Type::HeritageContainer> heritage{specific, specific.heritage_container()};
    return static_cast<Relationship&>(*heritage.push_back(general, kind).relationship);
  }

  // The related elements that a membership walk of the range yields, stopping after `limit`.
  static std::vector<const Element*> walk(const Element& element, std::uint32_t selector,
                                          std::size_t limit = 100, bool include_implied = true) {
    std::vector<const Element*> out;
    auto record = [&](const RelatedElement<Membership, Element>& value) {
      out.push_back(value.element);
      return out.size() >= limit ? VisitAction::Stop : VisitAction::Continue;
    };
    auto visitor = wrap_related_visitor<Membership, Element>(record);
    visit_member_range(element, selector, include_implied, visitor);
    EXPECT_EQ(visitor.ref_cache, nullptr);
    return out;
  }
};

TEST_F(MemberRangeTest, OwnAndInheritedFeatures) {
  auto &a = named<Type>(*doc, "A"), &b = named<Type>(*doc, "B");
  auto& a_public = feature(a, "a_public");
  feature(a, "a_private", VisibilityKind::Private);
  auto& a_protected = feature(a, "a_protected", VisibilityKind::Protected);
  auto& b_own = feature(b, "b_own", VisibilityKind::Private);
  specialize(b, a);

  EXPECT_EQ(walk(b, owned_features), (std::vector<const Element*>{&b_own}));
  EXPECT_EQ(walk(b, features), (std::vector<const Element*>{&b_own, &a_public, &a_protected}));
  EXPECT_EQ(walk(b, inherited_features), (std::vector<const Element*>{&a_public, &a_protected}));
  // Inheritance applies to types only.
  auto& p = named<Package>(*doc, "P");
  EXPECT_TRUE(walk(p, member_selector(MemberGroup::all_owned, 2)).empty());
}

TEST_F(MemberRangeTest, RedefinedFeaturesAreHidden) {
  auto &a = named<Type>(*doc, "A"), &b = named<Type>(*doc, "B");
  auto& redefined = feature(a, "x");
  auto& kept = feature(a, "y");
  auto& redefining = feature(b, "x2");
  specialize(redefining, redefined, Types::Redefinition);
  specialize(b, a);
  EXPECT_EQ(walk(b, features), (std::vector<const Element*>{&redefining, &kept}));
}

// A nearer feature hides what it redefines even when the range does not yield its own kind.
TEST_F(MemberRangeTest, FeaturesOfOtherKindsStillHideWhatTheyRedefine) {
  auto &a = named<Type>(*doc, "A"), &b = named<Type>(*doc, "B"), &c = named<Type>(*doc, "C");
  auto& deep = named<PartUsage>(*doc, "deep");
  add_member(a, deep, Types::FeatureMembership);
  auto& kept = named<PartUsage>(*doc, "kept");
  add_member(a, kept, Types::FeatureMembership);
  auto& redefining = named<AttributeUsage>(*doc, "redefining");
  add_member(b, redefining, Types::FeatureMembership);
  specialize(redefining, deep, Types::Redefinition);
  specialize(c, b);
  specialize(b, a);

  std::vector<const Element*> parts;
  auto record = [&](const RelatedElement<FeatureMembership, PartUsage>& value) {
    parts.push_back(value.element);
  };
  auto visitor = wrap_related_visitor<FeatureMembership, PartUsage>(record);
  visit_member_range(c, inherited_features, true, visitor);
  EXPECT_EQ(parts, std::vector<const Element*>{&kept});
}

TEST_F(MemberRangeTest, DiamondsAndCyclesYieldInheritedFeaturesOnce) {
  auto &a = named<Type>(*doc, "A"), &b = named<Type>(*doc, "B"), &c = named<Type>(*doc, "C"),
       &d = named<Type>(*doc, "D");
  auto& x = feature(a, "x");
  specialize(d, b);
  specialize(d, c);
  specialize(b, a);
  specialize(c, a);
  specialize(a, d);
  const auto seen = walk(d, features);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), &x), 1);
}

TEST_F(MemberRangeTest, ImportedMembersArePublicUnlessImportingAll) {
  auto &s = named<Package>(*doc, "S"), &p = named<Package>(*doc, "P");
  auto& own = named<Package>(*doc, "own");
  add_member(s, own);
  auto& shown = named<Package>(*doc, "shown");
  add_member(p, shown);
  auto& hidden = named<Package>(*doc, "hidden");
  add_member(p, hidden).set_visibility(VisibilityKind::Private);
  auto& import =
      static_cast<Relationship&>(*testing::children(s).push_back(p, Types::NamespaceImport).relationship);

  // The import itself is an owned relationship of S but no membership.
  EXPECT_EQ(walk(s, members_with_imports), (std::vector<const Element*>{&own, &shown}));
  EXPECT_EQ(walk(s, imported_only), (std::vector<const Element*>{&shown}));
  import.set_flag_bits(1, 0x10, 0x10);
  EXPECT_EQ(walk(s, imported_only), (std::vector<const Element*>{&shown, &hidden}));
  // A stop on the first own member keeps the import part from starting.
  EXPECT_EQ(walk(s, members_with_imports, 1), (std::vector<const Element*>{&own}));
}

TEST_F(MemberRangeTest, ImportedTypesBringTheirInheritedMembersButNotImpliedOnes) {
  auto& s = named<Package>(*doc, "S");
  auto &t = named<Type>(*doc, "T"), &general = named<Type>(*doc, "G"), &implied = named<Type>(*doc, "I");
  auto& inherited = feature(general, "g");
  auto& implied_feature = feature(implied, "i");
  specialize(t, general);
  specialize(t, implied).set_implied(true);
  auto& holder = named<Package>(*doc, "holder");
  auto& membership = add_member(holder, t);
  auto& import = static_cast<Relationship&>(
      *testing::children(s).push_back(membership, Types::MembershipImport).relationship);
  import.set_flag_bits(2, 1, 1);
  const auto seen = walk(s, imported_only);
  EXPECT_EQ(seen.front(), &t);
  EXPECT_NE(std::find(seen.begin(), seen.end(), &inherited), seen.end());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), &implied_feature), seen.end());
  // The start type itself follows its implied specializations.
  const auto own = walk(t, features);
  EXPECT_NE(std::find(own.begin(), own.end(), &implied_feature), own.end());
}

// A recursive import of a membership that lost its member yields the membership's nothing and goes on.
TEST_F(MemberRangeTest, ImportedMembershipsWithoutMembersAreNotExpanded) {
  auto& s = named<Package>(*doc, "S");
  auto& holder = named<Package>(*doc, "holder");
  auto& gone = named<Package>(*doc, "gone");
  auto& emptied = add_member(holder, gone);
  auto& kept = named<Package>(*doc, "kept");
  auto& kept_membership = add_member(holder, kept);
  for (Membership* target : {&emptied, &kept_membership}) {
    auto& import = static_cast<Relationship&>(
        *testing::children(s).push_back(*target, Types::MembershipImport).relationship);
    import.set_flag_bits(2, 1, 1);
  }
  emptied.remove_target(false);
  ASSERT_EQ(emptied.member_element(), nullptr);
  EXPECT_EQ(walk(s, imported_only), (std::vector<const Element*>{&kept}));
}

TEST_F(MemberRangeTest, EmptyRanges) {
  auto& comment = doc->create<Comment>();
  EXPECT_TRUE(walk(comment, imported_only).empty());
  auto& membership = doc->create<OwningMembership>();
  EXPECT_TRUE(walk(membership, 6).empty());
  auto& t = named<Type>(*doc, "T");
  feature(t, "f");
  EXPECT_TRUE(walk(t, 7).empty());
}

TEST_F(MemberRangeTest, HeritageGroupOfANonTypeBreaksTheContract) {
  auto& p = named<Package>(*doc, "P");
  auto failure =
      norvex::testing::expect_contract_failure([&] { walk(p, member_selector(MemberGroup::heritage)); });
  EXPECT_NE(failure.condition.find("is<T>()"), std::string::npos) << failure.condition;
}

}  // namespace
}  // namespace norvex::sysml
