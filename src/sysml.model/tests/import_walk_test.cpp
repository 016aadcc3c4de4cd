#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "sysml.model/member_accessor.hpp"
#include "sysml.model/tests/path_fixture.hpp"
#include "sysml.model/walks/import_stream.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::named;
using testing::new_document;

constexpr std::uint8_t private_visibility = 0, public_visibility = 2;

class ImportWalkTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document("memory://imports.sysml");

  Package& package(std::string_view name) { return named<Package>(*doc, name); }

  // Adds an import of `target` to `ns`; the flags are written as the builders do.
  Relationship& import(Namespace& ns, Element& target, Types kind, bool recursive = false, bool all = false,
                       std::optional<VisibilityKind> visibility = std::nullopt) {
    auto& relationship =
        static_cast<Relationship&>(*testing::children(ns).push_back(target, kind).relationship);
    relationship.set_flag_bits(2, 1, recursive ? 1 : 0);
    relationship.set_flag_bits(1, 0x10, all ? 0x10 : 0);
    if (visibility) relationship.set_visibility(visibility);
    return relationship;
  }

  static std::vector<const Element*> items(const Namespace& ns, bool exposes_only = false) {
    std::vector<const Element*> out;
    ImportStream walk(ns, exposes_only);
    while (auto item = walk.next_item()) out.push_back(item->element);
    return out;
  }
};

TEST_F(ImportWalkTest, NoImports) {
  auto& p = package("P");
  ImportStream walk(p, false);
  EXPECT_FALSE(walk.next().engaged);
  EXPECT_FALSE(walk.next_item());
}

TEST_F(ImportWalkTest, OwnImportsInOrderWithTheirFlags) {
  auto &s = package("S"), &a = package("A"), &b = package("B");
  auto& m = named<PartUsage>(*doc, "m");
  auto& membership = add_member(b, m);
  import(s, a, Types::NamespaceImport, false, true, VisibilityKind::Public);
  import(s, membership, Types::MembershipImport);
  ImportStream walk(s, false);
  auto first = walk.next();
  ASSERT_TRUE(first.engaged);
  EXPECT_EQ(first.element, &a);
  EXPECT_EQ(first.kind, Types::Package);
  EXPECT_EQ(first.is_import_all, 1);
  EXPECT_EQ(first.visibility, public_visibility);
  auto second = walk.next();
  ASSERT_TRUE(second.engaged);
  EXPECT_EQ(second.element, &membership);
  EXPECT_EQ(second.kind, Types::OwningMembership);
  EXPECT_EQ(second.visibility, private_visibility);
  EXPECT_FALSE(walk.next().engaged);
}

// The namespace keeps its imports apart from its members, in row order, through every change of its
// children: appended, inserted before a member, a member replaced by one and one by a member, removed
// and cleared; the walk starts from that list.
TEST_F(ImportWalkTest, ImportsFollowEveryChangeOfTheChildren) {
  auto &s = package("S"), &a = package("A"), &b = package("B"), &c = package("C"), &d = package("D");
  auto rows = testing::children(s);
  auto scanned = [&] {
    std::vector<const Element*> out;
    const auto kinds = s.children().relationship_types();
    for (std::size_t i = 0; i < kinds.size(); ++i)
      if (is_import_kind(kinds[i])) out.push_back(s.children().relationships()[i]);
    return out;
  };
  auto kept = [&] {
    const auto imports = s.owned_imports();
    return std::vector<const Element*>(imports.begin(), imports.end());
  };
  auto& x = named<PartUsage>(*doc, "x");
  auto& y = named<PartUsage>(*doc, "y");
  import(s, a, Types::NamespaceImport);
  add_member(s, x);
  import(s, b, Types::NamespaceImport);
  EXPECT_EQ(kept(), scanned());
  EXPECT_EQ(items(s), (std::vector<const Element*>{&a, &b}));

  rows.insert(0, c, Types::NamespaceImport);
  EXPECT_EQ(kept(), scanned());
  EXPECT_EQ(items(s), (std::vector<const Element*>{&c, &a, &b}));

  rows.replace_at(2, d, Types::NamespaceImport);  // the member x
  EXPECT_EQ(kept(), scanned());
  EXPECT_EQ(items(s), (std::vector<const Element*>{&c, &a, &d, &b}));

  rows.replace_at(1, y, Types::OwningMembership);  // the import of A
  EXPECT_EQ(kept(), scanned());
  EXPECT_EQ(items(s), (std::vector<const Element*>{&c, &d, &b}));

  rows.erase_at(0);
  EXPECT_EQ(kept(), scanned());
  EXPECT_EQ(items(s), (std::vector<const Element*>{&d, &b}));

  rows.clear();
  EXPECT_TRUE(kept().empty());
  EXPECT_TRUE(items(s).empty());
}

TEST_F(ImportWalkTest, RecursiveImportsExpandDepthFirst) {
  auto &s = package("S"), &a = package("A"), &b = package("B"), &c = package("C"), &d = package("D");
  add_member(a, b);
  add_member(b, c);
  import(s, a, Types::NamespaceImport, true, true);
  import(s, d, Types::NamespaceImport);
  EXPECT_EQ(items(s), (std::vector<const Element*>{&a, &b, &c, &d}));
}

// An expansion takes every owned membership in visiting order: prefix metadata, the declared
// multiplicity, then the body.
TEST_F(ImportWalkTest, ExpansionsFollowEveryOwnedMembershipInVisitingOrder) {
  auto &s = package("S"), &a = package("A");
  auto& t = named<PartDefinition>(*doc, "T");
  add_member(a, t);
  auto& f = named<PartUsage>(*doc, "f");
  add_member(t, f, Types::FeatureMembership);
  auto& multiplicity = doc->create<MultiplicityRange>();
  OwnedMultiplicityAccessor<true>{&t, t.declared_multiplicity_slot()}.set_member_element(multiplicity);
  auto& metadata = named<MetadataUsage>(*doc, "meta");
  RelatedElementsAdapter<Namespace::PrefixesContainer>{t, t.prefixes()}.push_back(metadata,
                                                                                  Types::OwningMembership);
  import(s, a, Types::NamespaceImport, true, true);
  EXPECT_EQ(items(s), (std::vector<const Element*>{&a, &t, &metadata, &multiplicity, &f}));
}

TEST_F(ImportWalkTest, CyclesEnd) {
  auto &s = package("S"), &a = package("A"), &b = package("B");
  add_member(a, b);
  import(b, a, Types::NamespaceImport, true, false, VisibilityKind::Public);
  import(s, a, Types::NamespaceImport, true);
  EXPECT_EQ(items(s), (std::vector<const Element*>{&a, &b}));

  // A namespace that imports itself never returns itself.
  auto& self = package("self");
  import(self, self, Types::NamespaceImport, true, true);
  EXPECT_TRUE(items(self).empty());
}

TEST_F(ImportWalkTest, ExpansionsFollowOnlyPublicRelationshipsUnlessImportingAll) {
  auto &s = package("S"), &a = package("A"), &hidden = package("hidden"), &shown = package("shown"),
       &imported = package("imported"), &open = package("open");
  add_member(a, hidden).set_visibility(VisibilityKind::Private);
  add_member(a, shown);
  // No visibility written: private for an import, so only an import-all expansion follows it.
  import(a, imported, Types::NamespaceImport);
  import(a, open, Types::NamespaceImport, false, false, VisibilityKind::Public);
  import(s, a, Types::NamespaceImport, true, false);
  EXPECT_EQ(items(s), (std::vector<const Element*>{&a, &shown, &open}));

  auto& all = package("all");
  import(all, a, Types::NamespaceImport, true, true);
  EXPECT_EQ(items(all), (std::vector<const Element*>{&a, &hidden, &shown, &imported, &open}));
}

TEST_F(ImportWalkTest, AliasesAndNonNamespacesAreNotExpanded) {
  auto &s = package("S"), &a = package("A"), &owned = package("owned"), &aliased = package("aliased");
  add_member(a, owned);
  add_member(a, aliased, Types::Membership);
  add_member(a, named<Comment>(*doc, "note"));
  import(s, a, Types::NamespaceImport, true);
  EXPECT_EQ(items(s), (std::vector<const Element*>{&a, &owned}));
}

TEST_F(ImportWalkTest, SkipCancelsTheExpansion) {
  auto &s = package("S"), &a = package("A"), &b = package("B"), &d = package("D");
  add_member(a, b);
  import(s, a, Types::NamespaceImport, true);
  import(s, d, Types::NamespaceImport);
  ImportStream walk(s, false);
  EXPECT_EQ(walk.next().element, &a);
  walk.skip();
  EXPECT_EQ(walk.next().element, &d);
  EXPECT_FALSE(walk.next().engaged);
}

TEST_F(ImportWalkTest, ExposesOnly) {
  auto &s = package("S"), &a = package("A"), &b = package("B");
  import(s, a, Types::NamespaceImport);
  import(s, b, Types::NamespaceExpose);
  EXPECT_EQ(items(s, true), (std::vector<const Element*>{&b}));
  EXPECT_EQ(items(s, false), (std::vector<const Element*>{&a, &b}));
}

TEST_F(ImportWalkTest, RecursiveMembershipImportsExpandTheMember) {
  auto &s = package("S"), &a = package("A"), &inner = package("inner");
  add_member(a, inner);
  auto& holder = package("holder");
  auto& membership = add_member(holder, a);
  import(s, membership, Types::MembershipImport, true, true);
  EXPECT_EQ(items(s), (std::vector<const Element*>{&membership, &inner}));
}

TEST_F(ImportWalkTest, UnresolvedImportsAreSkipped) {
  auto &s = package("S"), &a = package("A");
  auto& gone = package("gone");
  auto& unresolved = import(s, gone, Types::NamespaceImport);
  unresolved.remove_target(false);
  import(s, a, Types::NamespaceImport);
  ASSERT_EQ(unresolved.target_element(), nullptr);
  EXPECT_EQ(items(s), (std::vector<const Element*>{&a}));
}

TEST_F(ImportWalkTest, StatesAreReusedPerThread) {
  auto &s = package("S"), &a = package("A");
  import(s, a, Types::NamespaceImport, true);
  const ImportStream::Impl* first = nullptr;
  {
    ImportStream walk = s.import_stream(false);
    first = walk.state();
    ImportStream copy = walk;
    EXPECT_EQ(copy.state(), first);
    EXPECT_EQ(walk.next().element, &a);
  }
  ImportStream again(s, false);
  EXPECT_EQ(again.state(), first);
  EXPECT_FALSE(again.state()->pending);
  EXPECT_EQ(again.next().element, &a);
  const void* other = nullptr;
  std::thread([&] { other = ImportStream(s, false).state(); }).join();
  EXPECT_NE(other, first);
}

TEST(ImportVisibility, Defaults) {
  auto doc = new_document();
  auto& membership = doc->create<OwningMembership>();
  auto& import = doc->create<NamespaceImport>();
  EXPECT_EQ(visibility_or_default(membership), public_visibility);
  EXPECT_EQ(visibility_or_default(import), private_visibility);
  import.set_visibility(VisibilityKind::Protected);
  EXPECT_EQ(visibility_or_default(import), 1);
  for (Types kind : {Types::Import, Types::NamespaceImport, Types::MembershipImport, Types::Expose,
                     Types::MembershipExpose, Types::NamespaceExpose})
    EXPECT_TRUE(is_import_kind(kind));
  EXPECT_FALSE(is_import_kind(Types::OwningMembership));
}

}  // namespace
}  // namespace norvex::sysml
