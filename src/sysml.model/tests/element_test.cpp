#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using norvex::testing::expect_contract_failure;
using testing::add_member;
using testing::add_new_member;
using testing::new_document;

using ElementTest = testing::ModelTest;

TEST_F(ElementTest, NewElementHasNoNamesAndNoState) {
  auto doc = new_document();
  auto& e = doc->create<PartUsage>();
  EXPECT_EQ(e.declared_name(), std::nullopt);
  EXPECT_EQ(e.declared_short_name(), std::nullopt);
  EXPECT_EQ(e.name(), std::nullopt);
  EXPECT_EQ(e.short_name(), std::nullopt);
  EXPECT_EQ(e.sema_state(), SemaState::none);
  EXPECT_FALSE(e.is_implied_included());
  EXPECT_TRUE(e.alias_ids().empty());
}

TEST_F(ElementTest, SemaStateSetsOnlyItsBits) {
  auto doc = new_document();
  auto& e = doc->create<Feature>();
  e.set_flag_byte(0, 0xC4);
  const std::tuple<SemaState, bool> cases[] = {{SemaState::active, false},
                                               {SemaState::resolved, true},
                                               {SemaState::cached, true},
                                               {SemaState::none, false}};
  for (auto [state, implied_included] : cases) {
    e.set_sema_state(state);
    EXPECT_EQ(e.sema_state(), state);
    EXPECT_EQ(e.is_implied_included(), implied_included);
    EXPECT_EQ(e.flag_byte(0) & 0xFC, 0xC4);
  }
}

TEST_F(ElementTest, DeclaredAndEffectiveNames) {
  auto doc = new_document();
  auto& e = doc->create<Namespace>();
  e.set_declared_name(StringID("A"));
  EXPECT_EQ(e.declared_name(), StringID("A"));
  EXPECT_EQ(e.name(), StringID("A"));
  e.set_declared_name(StringID(""));
  EXPECT_EQ(e.declared_name(), std::nullopt);
  EXPECT_EQ(e.name(), std::nullopt);
  e.set_declared_short_name(StringID("s"));
  e.set_declared_short_name(std::nullopt);
  EXPECT_EQ(e.short_name(), std::nullopt);

  auto& f = doc->create<Namespace>();
  f.set_name(StringID("x"));
  EXPECT_EQ(f.name(), StringID("x"));
  EXPECT_EQ(f.declared_name(), std::nullopt);
  f.set_short_name(StringID("y"));
  EXPECT_EQ(f.short_name(), StringID("y"));
  EXPECT_EQ(f.declared_short_name(), std::nullopt);
}

TEST_F(ElementTest, RenamingKeepsTheNamespaceIndexCurrent) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto& member = doc->create<Namespace>();
  member.set_declared_name(StringID("Old"));
  Membership& membership = add_member(root, member);
  EXPECT_EQ(root.find_member(StringID("Old")).get(), &membership);

  member.set_declared_name(StringID("New"));
  EXPECT_FALSE(root.find_member(StringID("Old")).has_value());
  EXPECT_EQ(root.find_member(StringID("New")).get(), &membership);
  member.set_declared_short_name(StringID("n"));
  EXPECT_EQ(root.find_member(StringID("n")).get(), &membership);

  // The names of a referencing membership are its own.
  auto& referenced = doc->create<Namespace>();
  Membership& alias = add_member(root, referenced, Types::Membership);
  alias.set_declared_name(StringID("Alias"));
  EXPECT_EQ(root.find_member(StringID("Alias")).get(), &alias);

  testing::children(root).erase_relationship(membership);
  EXPECT_FALSE(root.find_member(StringID("New")).has_value());
  EXPECT_FALSE(root.find_member(StringID("n")).has_value());
}

TEST_F(ElementTest, ElementIdIsDerivedOnceAndForgottenOnRevival) {
  auto doc = new_document();
  auto& e = doc->create<Feature>();
  int calls = 0;
  auto derive = [&](const Element&) {
    ++calls;
    UUID id{};
    id.data[0] = static_cast<std::uint8_t>(calls);
    return id;
  };
  UUID first = e.element_id(derive);
  EXPECT_EQ(e.element_id(derive), first);
  EXPECT_EQ(calls, 1);
  doc->release_element(e);
  EXPECT_EQ(e.stored_element_id(), first);
  doc->vreuse(e);
  EXPECT_TRUE(e.stored_element_id().is_nil());
  EXPECT_NE(e.element_id(derive), first);
  EXPECT_EQ(calls, 2);
}

TEST_F(ElementTest, RacingReadersAgreeOnTheFirstStoredId) {
  auto doc = new_document();
  auto& e = doc->create<Feature>();
  std::atomic<int> next{1};
  std::vector<UUID> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] {
      seen[t] = e.element_id([&](const Element&) {
        UUID id{};
        id.data[0] = static_cast<std::uint8_t>(next.fetch_add(1));
        return id;
      });
    });
  for (auto& t : threads) t.join();
  for (const UUID& id : seen) EXPECT_EQ(id, e.stored_element_id());
}

TEST_F(ElementTest, OwnershipThroughAMembership) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto& ns = add_new_member<Namespace>(root);
  auto& feature = doc->create<Feature>();
  Membership& m = add_member(ns, feature);
  EXPECT_EQ(feature.parent_element(), &m);
  EXPECT_EQ(feature.scoped_owner(), &ns);
  EXPECT_EQ(feature.owning_membership().get(), &m);
  EXPECT_EQ(feature.owning_relationship().get(), &m);
  EXPECT_EQ(feature.owner().get(), &ns);
  EXPECT_EQ(m.parent_element(), &ns);
  EXPECT_EQ(m.scoped_owner(), &ns);
}

TEST_F(ElementTest, RelationshipOwnedByATypeHasNoOwningRelationship) {
  auto doc = new_document();
  auto& type = doc->create<Type>();
  auto& general = doc->create<Type>();
  RelatedElementsAdapter<Type::HeritageContainer> heritage{type, type.heritage_container()};
  auto* specialization = heritage.push_back(general, Types::Specialization).relationship;
  EXPECT_EQ(specialization->parent_element(), &type);
  EXPECT_EQ(specialization->scoped_owner(), &type);
  EXPECT_FALSE(specialization->owning_relationship().has_value());
  EXPECT_FALSE(specialization->owner().has_value());
}

TEST_F(ElementTest, AnAnnotationIsNoOwningRelationship) {
  auto doc = new_document();
  auto& annotation = doc->create<Annotation>();
  auto& comment = doc->create<Comment>();
  annotation.set_owned_annotating_element(comment);
  EXPECT_EQ(comment.parent_element(), &annotation);
  EXPECT_FALSE(comment.owning_relationship().has_value());
  EXPECT_FALSE(comment.owning_membership().has_value());
}

TEST_F(ElementTest, TakeOwnershipChecksItsArguments) {
  auto doc = new_document();
  auto other = new_document("memory://other.sysml");
  auto& a = doc->create<Namespace>();
  auto& b = doc->create<Namespace>();
  auto& child = doc->create<Feature>();
  Element::take_ownership(a, child);
  Element::take_ownership(a, child);
  EXPECT_EQ(child.parent_element(), &a);

  auto failure = expect_contract_failure([&] { Element::take_ownership(b, child); });
  EXPECT_EQ(failure.message, "Cannot steal ownership!");
  EXPECT_EQ(failure.condition, "Precondition failed: child.parent().is_none() || child.parent() == parent");

  auto& foreign = other->create<Feature>();
  failure = expect_contract_failure([&] { Element::take_ownership(b, foreign); });
  EXPECT_EQ(failure.message, "Can only own elements in the same document!");

  auto& dead = doc->create<Namespace>();
  doc->release_element(dead);
  auto& orphan = doc->create<Feature>();
  failure = expect_contract_failure([&] { Element::take_ownership(dead, orphan); });
  EXPECT_EQ(failure.message, "Invalid owner - must be alive!");
  EXPECT_EQ(failure.condition, "Precondition failed: detail::RelatedElements::check_valid_owner(parent)");
}

TEST_F(ElementTest, TakingOwnershipOfAReleasedChildRevivesIt) {
  auto doc = new_document();
  auto& parent = doc->create<Namespace>();
  auto& child = doc->create<Feature>();
  doc->release_element(child);
  EXPECT_FALSE(child.is_alive());
  Element::take_ownership(parent, child);
  EXPECT_TRUE(child.is_alive());
  EXPECT_EQ(child.parent_element(), &parent);
  EXPECT_EQ(doc->pool(Types::Feature)->first_free(), ::norvex::detail::GenericArenaStorage::npos);
}

TEST_F(ElementTest, ResetGivesBackTheConstructionState) {
  auto doc = new_document();
  auto& usage = doc->create<CalculationUsage>();
  usage.set_declared_name(StringID("calc"));
  add_member(*doc->root(), usage);
  usage.set_result_expression_member(&doc->create<ResultExpressionMembership>());
  doc->release_element(usage);
  EXPECT_FALSE(usage.is_alive());
  EXPECT_EQ(usage.name(), std::nullopt);
  EXPECT_EQ(usage.scoped_owner(), nullptr);
  EXPECT_EQ(usage.parent_element(), nullptr);
  EXPECT_EQ(usage.result_expression_member(), nullptr);
  EXPECT_EQ(usage.flag_byte(0), 0x14);  // the released mark beside the composite bit a usage is born with
  EXPECT_EQ(usage.flag_byte(6), 0x20);
}

TEST_F(ElementTest, QualifiedNameMatching) {
  auto doc = new_document();
  auto& a = add_new_member<Package>(*doc->root());
  a.set_declared_name(StringID("A"));
  auto& b = add_new_member<Namespace>(a);
  b.set_declared_name(StringID("B"));
  b.set_declared_short_name(StringID("b"));
  auto& feature = add_new_member<Feature>(b);
  feature.set_declared_name(StringID("f"));

  const std::vector<std::string_view> ab{"A", "B"}, a_short{"A", "b"}, only_b{"B"}, wrong{"X", "B"};
  EXPECT_TRUE(b.matches_qualified_name(std::span<const std::string_view>{ab}));
  EXPECT_TRUE(b.matches_qualified_name(std::span<const std::string_view>{a_short}));
  EXPECT_FALSE(b.matches_qualified_name(std::span<const std::string_view>{only_b}));
  EXPECT_FALSE(b.matches_qualified_name(std::span<const std::string_view>{wrong}));
  const std::vector<std::string> abf{"A", "B", "f"};
  EXPECT_TRUE(feature.matches_qualified_name(std::span<const std::string>{abf}));
  const std::vector<StringID> ids{StringID("A"), StringID("B")};
  EXPECT_TRUE(b.matches_qualified_name(std::span<const StringID>{ids}));
  auto* membership = b.parent_element();
  const std::vector<std::string_view> none{};
  EXPECT_FALSE(membership->matches_qualified_name(std::span<const std::string_view>{none}));
}

TEST_F(ElementTest, LibraryElements) {
  auto doc = new_document();
  auto& library = add_new_member<LibraryPackage>(*doc->root());
  auto& nested = add_new_member<Namespace>(library);
  auto& deep = add_new_member<Feature>(nested);
  auto& package = add_new_member<Package>(*doc->root());
  auto& plain = add_new_member<Feature>(package);
  EXPECT_TRUE(library.is_library_element());
  EXPECT_TRUE(deep.is_library_element());
  EXPECT_FALSE(plain.is_library_element());
  EXPECT_FALSE(package.is_library_element());
}

TEST_F(ElementTest, CastsCheckTheSubtypeMask) {
  auto doc = new_document();
  Element& usage = doc->construct(Types::PartUsage);
  EXPECT_NE(usage.try_cast<Feature>(), nullptr);
  EXPECT_EQ(usage.try_cast<Classifier>(), nullptr);
  EXPECT_EQ(&usage.cast<Usage>(), &usage);
  EXPECT_TRUE(is_subtype_of(usage, Types::ItemUsage));
  EXPECT_FALSE(is_subtype_of(usage, Types::Definition));
  EXPECT_THROW((void)is_subtype_of(usage, static_cast<Types>(180)), std::out_of_range);
  auto failure = expect_contract_failure([&] { (void)usage.cast<Classifier>(); });
  EXPECT_EQ(failure.condition, "Postcondition failed: is<T>()");
  EXPECT_EQ(failure.message, "Cannot cast PartUsage to Classifier");
}

TEST_F(ElementTest, Visibility) {
  auto doc = new_document();
  auto& membership = doc->create<Membership>();
  auto& import = doc->create<NamespaceImport>();
  auto& expose = doc->create<NamespaceExpose>();
  EXPECT_EQ(membership.visibility(), VisibilityKind::Public);
  EXPECT_EQ(import.visibility(), VisibilityKind::Private);
  EXPECT_EQ(expose.visibility(), VisibilityKind::Protected);
  membership.set_visibility(VisibilityKind::Private);
  EXPECT_EQ(membership.visibility(), VisibilityKind::Private);
  membership.set_visibility(std::nullopt);
  EXPECT_FALSE(membership.has_visibility());
  expose.set_visibility(VisibilityKind::Public);
  EXPECT_EQ(expose.visibility(), VisibilityKind::Protected);
}

}  // namespace
}  // namespace norvex::sysml
