// The member lookup on its own, over a linked model: redefinition hiding through the types' redefined-name
// lists, the skip-own-members flag, and the visited map's rule of searching a namespace again only with a
// more permissive minimum visibility.
#include "sysml.linker/member_lookup.hpp"

#include <gtest/gtest.h>

#include "sysml.linker/tests/link_fixture.hpp"

namespace norvex::sysml::testing {
namespace {

class MemberLookupTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    model = &add("memory://lookup.sysml", R"(package R {
    part def H { part m; part h; }
    part def G :> H { part m; part n; }
    part def T :> G { part t; }
    package N { part q; private part p; }
}
)");
    EXPECT_TRUE(link(*model).empty());
  }

  const Namespace& member(const Namespace& ns, std::string_view name) {
    return ns.find_member(StringID(name))->cast<Membership>().member_element()->cast<Namespace>();
  }
  const Namespace& named(std::string_view name) { return member(member(*model->root(), "R"), name); }

  // The path of what a qualified walk from `ns` finds for `name`, or "none".
  std::string find(std::string_view name, const Namespace& ns, bool skip_own = false) {
    lookup.start(StringID(name), skip_own);
    lookup.push(ns, LookupOptions::qualified());
    Relationship* found = lookup.next();
    lookup.clear_stack();
    if (found == nullptr) return "none";
    return fmt::format("{}", *found->cast<Membership>().member_element());
  }

  SysMLDocument* model = nullptr;
  MemberLookup lookup;
};

TEST_F(MemberLookupTest, RedefinitionsHideInheritedMembers) {
  const auto& t = named("T").cast<Type>();
  const auto& g = named("G").cast<Type>();
  const auto& h = named("H").cast<Type>();
  EXPECT_EQ(find("m", t), "R::G::m");
  EXPECT_EQ(find("h", t), "R::H::h");

  // T redefines the m it would inherit from H: G's m still shows.
  auto& list = const_cast<Type&>(t).redefined_names();
  list.entries.emplace_back(StringID("m"), const_cast<Type*>(&h));
  EXPECT_EQ(find("m", t), "R::G::m");
  // T redefines G's m: neither G's nor H's (G's supertypes are not walked for that name) is found.
  list.entries.emplace_back(StringID("m"), const_cast<Type*>(&g));
  EXPECT_EQ(find("m", t), "none");
  EXPECT_EQ(find("h", t), "R::H::h");
  // Seen from G, nothing is hidden.
  EXPECT_EQ(find("m", g), "R::G::m");
}

TEST_F(MemberLookupTest, SkippingOwnMembersSearchesOnlyWhatATypeInherits) {
  const auto& t = named("T");
  EXPECT_EQ(find("t", t), "R::T::t");
  EXPECT_EQ(find("t", t, true), "none");
  EXPECT_EQ(find("n", t, true), "R::G::n");
  EXPECT_EQ(find("q", named("N"), true), "none");
  EXPECT_EQ(find("q", named("N")), "R::N::q");
}

TEST_F(MemberLookupTest, NamespacesAreSearchedAgainOnlyWithAMorePermissiveMinimum) {
  const auto& n = named("N");
  lookup.start(StringID("p"));
  lookup.push(n, LookupOptions::qualified());
  EXPECT_EQ(lookup.next(), nullptr);
  lookup.push(n, LookupOptions::lexical());
  Relationship* found = lookup.next();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(fmt::format("{}", *found->cast<Membership>().member_element()), "R::N::p");
  lookup.clear_stack();
  for (auto options : {LookupOptions::lexical(), LookupOptions::inherited(), LookupOptions::qualified()}) {
    lookup.push(n, options);
    EXPECT_EQ(lookup.next(), nullptr);
    EXPECT_TRUE(lookup.empty());
  }
  // A new walk forgets what was visited.
  lookup.start(StringID("p"));
  lookup.push(n, LookupOptions{VisibilityKind::Public, false, true});
  EXPECT_NE(lookup.next(), nullptr);
  lookup.clear_stack();
}

}  // namespace
}  // namespace norvex::sysml::testing
