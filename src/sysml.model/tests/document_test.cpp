#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using norvex::testing::expect_contract_failure;
using testing::add_member;
using testing::add_new_member;
using testing::ModelTest;
using testing::new_document;

using DocumentTest = ModelTest;

std::uint32_t pool_size(const GeneratedDocument& doc, Types type) {
  return doc.pool(type)->size(items_per_block_of(type));
}

BlockPosition position_of(const GeneratedDocument& doc, const Element& e) {
  auto key = doc.element_key(e);
  EXPECT_TRUE(key.has_value());
  return key ? key->position : BlockPosition{~0u, ~0u};
}

std::vector<Element*> live(const ArenaItems& items) {
  std::vector<Element*> out;
  for (Element* e : items) out.push_back(e);
  return out;
}

std::vector<std::pair<Types, Element*>> live(const TypedElements& items) {
  std::vector<std::pair<Types, Element*>> out;
  for (auto entry : items) out.push_back(entry);
  return out;
}

TEST_F(DocumentTest, AbstractMetaclassesAreRefused) {
  auto doc = new_document();
  const std::pair<Types, const char*> cases[] = {
      {Types::Element, "Cannot construct an abstract element of type Element"},
      {Types::Relationship, "Cannot construct an abstract element of type Relationship"},
      {Types::Import, "Cannot construct an abstract element of type Import"},
      {Types::AnnotatingElement, "Cannot construct an abstract element of type AnnotatingElement"},
      {Types::LiteralExpression, "Cannot construct an abstract element of type LiteralExpression"},
      {Types::InstantiationExpression,
       "Cannot construct an abstract element of type InstantiationExpression"},
      {Types::ConnectorAsUsage, "Cannot construct an abstract element of type ConnectorAsUsage"},
      {Types::ControlNode, "Cannot construct an abstract element of type ControlNode"},
      {Types::LoopActionUsage, "Cannot construct an abstract element of type LoopActionUsage"},
      {Types::Expose, "Cannot construct an abstract element of type Expose"}};
  for (auto [type, message] : cases) {
    try {
      doc->construct(type);
      ADD_FAILURE() << "constructed " << type_name(type);
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_EQ(doc->try_construct(type), nullptr);
  }
  for (int i = 0; i < 175; ++i)
    if (auto* pool = doc->pool(static_cast<Types>(i)); pool && i != 5) {
      EXPECT_TRUE(pool->blocks().empty()) << i;
    }
}

// The flag bytes of a new element: the bytes every element starts with (visibility not written,
// portion-kind value set, operator Plus, no declared or parameter direction), changed only where a
// metaclass's construction sets a field.
std::array<std::uint8_t, 7> expected_construction_flags(Types type) {
  std::array<std::uint8_t, 7> bytes{0x00, 0x60, 0x04, 0x00, 0xD7, 0x03, 0x00};
  // Every usage is declared composite.
  if (is_subtype_of(type, Types::Usage)) bytes[0] = 0x04;
  // Calculation, case, constraint and requirement usages: not model-level evaluable, and fixed.
  if (is_subtype_of(type, Types::CalculationUsage) || is_subtype_of(type, Types::ConstraintUsage))
    bytes[6] = 0x20;
  switch (type) {
    // The literals, the null expression and the metadata access expression: model-level evaluable, fixed.
    case Types::LiteralString:
    case Types::LiteralRational:
    case Types::LiteralInteger:
    case Types::LiteralBoolean:
    case Types::LiteralInfinity:
    case Types::NullExpression:
    case Types::MetadataAccessExpression:
      bytes[6] = 0x30;
      break;
    // The operator expressions of one implicit operator: Select 38, Collect 37, Dot 36, Index 35.
    case Types::SelectExpression:
      bytes[4] = 0xC0 | 38;
      break;
    case Types::CollectExpression:
      bytes[4] = 0xC0 | 37;
      break;
    case Types::FeatureChainExpression:
      bytes[4] = 0xC0 | 36;
      break;
    case Types::IndexExpression:
      bytes[4] = 0xC0 | 35;
      break;
    // A flow end is an end through its membership.
    case Types::FlowEnd:
      bytes[6] = 0x02;
      break;
    // An enumeration definition is a variation.
    case Types::EnumerationDefinition:
      bytes[2] = 0x84;
      break;
    // Verification and framed-concern memberships are of the requirement kind.
    case Types::RequirementVerificationMembership:
    case Types::FramedConcernMembership:
      bytes[3] = 0x01;
      break;
    // The exposes import all, with the visibility protected.
    case Types::NamespaceExpose:
    case Types::MembershipExpose:
      bytes[1] = 0x30;
      break;
    default:
      break;
  }
  return bytes;
}

TEST_F(DocumentTest, EveryConcreteMetaclassIsConstructedWithItsIdentifier) {
  auto doc = new_document();
  for (int i = 0; i < 175; ++i) {
    auto type = static_cast<Types>(i);
    if (is_abstract_metaclass(type)) continue;
    Element& e = doc->construct(type);
    EXPECT_EQ(e.type_id(), type);
    EXPECT_TRUE(e.is_alive());
    EXPECT_EQ(e.parent_element(), nullptr);
    EXPECT_EQ(&e.document_ref(), doc.get());
    EXPECT_EQ(e.flag_bytes(), expected_construction_flags(type)) << type_name(type);
    EXPECT_EQ(construction_flags_of(type), expected_construction_flags(type)) << type_name(type);
    EXPECT_TRUE(e.stored_element_id().is_nil());
    EXPECT_EQ(doc->element_at_key(*doc->element_key(e)), &e);
  }
}

TEST_F(DocumentTest, RootLivesInTheFirstNamespaceSlot) {
  auto bare = make_ref<SysMLDocument>(testing::options());
  EXPECT_EQ(bare->root(), nullptr);
  bare->ensure_root();
  Namespace* root = bare->root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(position_of(*bare, *root), (BlockPosition{0, 0}));
  bare->ensure_root();
  EXPECT_EQ(bare->root(), root);
  EXPECT_EQ(pool_size(*bare, Types::Namespace), 1u);
  EXPECT_EQ(root->name(), std::nullopt);
  EXPECT_TRUE(bare->exported_names().empty());

  std::vector<BlockPosition> positions;
  for (int i = 0; i < 4; ++i) positions.push_back(position_of(*bare, bare->create<Namespace>()));
  EXPECT_EQ(positions, (std::vector<BlockPosition>{{0, 1}, {0, 2}, {0, 3}, {1, 0}}));
  EXPECT_EQ(bare->pool(Types::Namespace)->blocks().size(), 2u);
}

TEST_F(DocumentTest, BlocksHoldEightOrFourElements) {
  auto doc = new_document();
  Element* ninth = nullptr;
  for (int i = 0; i < 9; ++i) ninth = &doc->construct(Types::Comment);
  EXPECT_EQ(position_of(*doc, *ninth), (BlockPosition{1, 0}));
  Element* fifth = nullptr;
  for (int i = 0; i < 5; ++i) fifth = &doc->construct(Types::Dependency);
  EXPECT_EQ(position_of(*doc, *fifth), (BlockPosition{1, 0}));
}

TEST_F(DocumentTest, ReleasedSlotsAreReusedLowestFirst) {
  auto doc = new_document();
  std::vector<Element*> features;
  for (int i = 0; i < 6; ++i) features.push_back(&doc->construct(Types::Feature));
  doc->release_element(*features[5]);
  doc->release_element(*features[2]);
  EXPECT_EQ(&doc->construct(Types::Feature), features[2]);
  EXPECT_EQ(&doc->construct(Types::Feature), features[5]);
  EXPECT_EQ(position_of(*doc, doc->construct(Types::Feature)), (BlockPosition{0, 6}));
}

TEST_F(DocumentTest, ReleaseWithWorkListReleasesOnlyTheElement) {
  auto doc = new_document();
  auto& a = doc->create<Namespace>();
  auto& b = add_new_member<Namespace>(a);
  auto& c = add_new_member<Namespace>(a);
  auto* mb = b.parent_element();
  auto* mc = c.parent_element();
  std::vector<Element*> work;
  doc->release_element(a, work);
  EXPECT_FALSE(a.is_alive());
  EXPECT_EQ(work, (std::vector<Element*>{mb, mc}));
  EXPECT_TRUE(mb->is_alive());
  EXPECT_TRUE(b.is_alive());
}

TEST_F(DocumentTest, ReleaseTakesTheWholeSubtree) {
  auto doc = new_document();
  auto& a = doc->create<Namespace>();
  auto& b = add_new_member<Namespace>(a);
  auto& c = add_new_member<Namespace>(a);
  auto& d = add_new_member<Namespace>(c);
  Element* relationships[] = {b.parent_element(), c.parent_element(), d.parent_element()};
  doc->release_element(a);
  for (Element* e : {static_cast<Element*>(&a), static_cast<Element*>(&b), static_cast<Element*>(&c),
                     static_cast<Element*>(&d)})
    EXPECT_FALSE(e->is_alive());
  for (Element* r : relationships) EXPECT_FALSE(r->is_alive());
  EXPECT_EQ(doc->pool(Types::Namespace)->first_free(), 1u);
  EXPECT_TRUE(live(doc->elements_of_type(Types::OwningMembership)).empty());
  EXPECT_EQ(live(doc->elements_of_type(Types::Namespace)), (std::vector<Element*>{doc->root()}));
}

TEST_F(DocumentTest, ReleaseOfAnElementTwiceIsADoubleRelease) {
  auto doc = new_document();
  Element& e = doc->construct(Types::Comment);
  doc->release_element(e);
  auto failure = expect_contract_failure([&] { doc->release_element(e); });
  EXPECT_EQ(failure.condition, "Precondition failed: !free_items_.test(idx)");
  EXPECT_EQ(failure.message, "Double release");
}

TEST_F(DocumentTest, ElementsOfOtherDocumentsAreRefused) {
  auto doc = new_document();
  auto other = new_document("memory://other.sysml");
  Element& foreign = other->construct(Types::Comment);
  doc->construct(Types::Comment);

  auto failure = expect_contract_failure([&] { doc->vreuse(foreign); });
  EXPECT_EQ(failure.condition, "Precondition failed: document_of(element) == this");
  EXPECT_EQ(failure.message, "Cannot reuse elements from other documents");

  failure = expect_contract_failure([&] { doc->add_exported(StringID("x"), foreign); });
  EXPECT_EQ(failure.message, "Element is not exported by this document!");
  EXPECT_TRUE(doc->exported_names().empty());

  failure = expect_contract_failure([&] { doc->release_element(foreign); });
  EXPECT_EQ(failure.condition, "Precondition failed: idx.has_value()");
  EXPECT_EQ(failure.message, "Cannot release item not from this arena");
  EXPECT_FALSE(doc->element_key(foreign).has_value());
}

TEST_F(DocumentTest, ExportedNamesKeepTheFirstElement) {
  auto doc = new_document();
  Element& first = doc->construct(Types::Membership);
  Element& second = doc->construct(Types::Membership);
  doc->add_exported(StringID("A"), first);
  doc->add_exported(StringID("A"), second);
  ASSERT_EQ(doc->exported_names().size(), 1u);
  EXPECT_EQ(doc->exported_names().at(StringID("A")), &first);
}

TEST_F(DocumentTest, ReuseRevivesInPlace) {
  auto doc = new_document();
  std::vector<Element*> e;
  for (int i = 0; i < 6; ++i) e.push_back(&doc->construct(Types::Type));
  const auto& pool = *doc->pool(Types::Type);
  e[5]->set_element_id(UUID{{1}});
  doc->release_element(*e[5]);
  doc->release_element(*e[3]);
  EXPECT_EQ(pool.first_free(), 3u);
  doc->vreuse(*e[3]);
  EXPECT_EQ(pool.first_free(), 5u);
  doc->vreuse(*e[5]);
  EXPECT_EQ(pool.first_free(), ::norvex::detail::GenericArenaStorage::npos);
  EXPECT_TRUE(e[5]->is_alive());
  EXPECT_TRUE(e[5]->stored_element_id().is_nil());
  // Reusing a live element changes no slot but still revives it.
  doc->vreuse(*e[0]);
  EXPECT_EQ(pool.first_free(), ::norvex::detail::GenericArenaStorage::npos);
}

TEST_F(DocumentTest, ClearKeepsTheRootAndEveryBlock) {
  auto doc = new_document();
  Namespace* root = doc->root();
  auto& member = add_new_member<Namespace>(*root);
  doc->construct(Types::Comment);
  auto blocks = doc->pool(Types::Namespace)->blocks().size();
  doc->clear();
  EXPECT_FALSE(member.is_alive());
  EXPECT_EQ(doc->root(), root);
  EXPECT_TRUE(root->is_alive());
  EXPECT_TRUE(root->children().empty());
  EXPECT_EQ(doc->pool(Types::Namespace)->blocks().size(), blocks);
  EXPECT_EQ(position_of(*doc, doc->create<Namespace>()), (BlockPosition{0, 1}));
  EXPECT_EQ(position_of(*doc, doc->construct(Types::Comment)), (BlockPosition{0, 0}));
  EXPECT_EQ(position_of(*doc, doc->construct(Types::OwningMembership)), (BlockPosition{0, 0}));
}

TEST_F(DocumentTest, ClearOfAnEmptyDocumentKeepsOnlyTheRoot) {
  auto doc = new_document();
  doc->clear();
  EXPECT_EQ(live(doc->elements_with_subtypes(Types::Element)),
            (std::vector<std::pair<Types, Element*>>{{Types::Namespace, doc->root()}}));
  EXPECT_EQ(doc->pool(Types::Comment)->first_free(), ::norvex::detail::GenericArenaStorage::npos);
}

TEST_F(DocumentTest, ModelTypeAndLocks) {
  auto st = make_document_st(testing::options());
  auto mt = make_document_mt(testing::options());
  EXPECT_EQ(st->model_type(), typeid(SysMLTraits));
  EXPECT_EQ(mt->model_type(), typeid(SysMLTraits));
  EXPECT_NE(st->root(), nullptr);
  EXPECT_NE(mt->root(), nullptr);
  EXPECT_EQ(st->mutex().mutex_type(), typeid(noop_mutex));
  EXPECT_EQ(st->mutex().native(), st.get());
  EXPECT_EQ(mt->mutex().mutex_type(), typeid(std::shared_mutex));
  // A shared document's lock really excludes: held exclusively, no reader gets in.
  SharedMutexRef lock = mt->mutex();
  lock.lock();
  EXPECT_FALSE(mt->mutex().try_lock_shared());
  lock.unlock();
  EXPECT_TRUE(mt->mutex().try_lock_shared());
  mt->mutex().unlock_shared();
}

TEST_F(DocumentTest, KeysNameSlots) {
  auto doc = new_document();
  auto other = new_document("memory://other.sysml");
  Element& comment = doc->construct(Types::Comment);
  Element& other_comment = other->construct(Types::Comment);
  EXPECT_EQ(doc->element_key(comment), (ElementKey{Types::Comment, {0, 0}}));
  EXPECT_FALSE(doc->element_key(other_comment).has_value());

  doc->release_element(comment);
  EXPECT_EQ(doc->element_key(comment), (ElementKey{Types::Comment, {0, 0}}));
  EXPECT_EQ(doc->element_at_key({Types::Comment, {0, 0}}), &comment);
  Element& successor = doc->construct(Types::Comment);
  EXPECT_EQ(&successor, &comment);
  EXPECT_TRUE(successor.is_alive());

  const ElementKey absent[] = {{Types::Element, {0, 0}},          {Types::Expose, {0, 0}},
                               {static_cast<Types>(175), {0, 0}}, {Types::Namespace, {0, 4}},
                               {Types::Comment, {0, 16}},         {Types::Comment, {1, 0}},
                               {Types::Comment, {0, 1}},          {Types::Feature, {0, 0}}};
  for (auto key : absent) {
    EXPECT_EQ(doc->element_at_key(key), nullptr)
        << type_name(key.type) << key.position.block << key.position.item;
    EXPECT_EQ(doc->element_at_key_const(key), nullptr);
  }
  EXPECT_EQ(doc->element_at_key_const({Types::Namespace, {0, 0}}), doc->root());
}

TEST_F(DocumentTest, RangesOfOneMetaclass) {
  auto doc = new_document();
  doc->construct(Types::Membership);
  EXPECT_TRUE(doc->elements_of_type(Types::Relationship).empty());
  EXPECT_TRUE(doc->elements_of_type(Types::Element).empty());
  EXPECT_EQ(live(doc->elements_of_type(Types::Namespace)), (std::vector<Element*>{doc->root()}));
  EXPECT_EQ(live(doc->elements_with_subtypes(Types::Namespace)),
            (std::vector<std::pair<Types, Element*>>{{Types::Namespace, doc->root()}}));
}

TEST_F(DocumentTest, RangesWithSubtypesFollowIdentifierOrder) {
  auto doc = new_document();
  Element& feature_membership = doc->construct(Types::FeatureMembership);
  Element& owning = doc->construct(Types::OwningMembership);
  Element& dependency = doc->construct(Types::Dependency);
  Element& membership = doc->construct(Types::Membership);
  Element& released = doc->construct(Types::Membership);
  Element& comment = doc->construct(Types::Comment);
  doc->release_element(released);
  using Entries = std::vector<std::pair<Types, Element*>>;
  EXPECT_EQ(live(doc->elements_with_subtypes(Types::Membership)),
            (Entries{{Types::Membership, &membership},
                     {Types::OwningMembership, &owning},
                     {Types::FeatureMembership, &feature_membership}}));
  EXPECT_EQ(live(doc->elements_with_subtypes(Types::Element)),
            (Entries{{Types::Dependency, &dependency},
                     {Types::Membership, &membership},
                     {Types::OwningMembership, &owning},
                     {Types::Namespace, doc->root()},
                     {Types::Comment, &comment},
                     {Types::FeatureMembership, &feature_membership}}));
  EXPECT_EQ(live(doc->elements_with_subtypes(Types::Comment)), (Entries{{Types::Comment, &comment}}));
  doc->release_element(comment);
  EXPECT_TRUE(live(doc->elements_with_subtypes(Types::AnnotatingElement)).empty());
  EXPECT_TRUE(doc->elements_with_subtypes(Types::Usage).begin() == std::default_sentinel);
}

TEST_F(DocumentTest, RangesKeepTheirDocumentAlive) {
  auto doc = new_document();
  auto before = doc->use_count();
  auto range = doc->elements_with_subtypes(Types::Element);
  EXPECT_EQ(doc->use_count(), before + 1);
  {
    auto it = range.begin();
    EXPECT_EQ(doc->use_count(), before + 2);
    auto copy = it++;
    EXPECT_EQ(doc->use_count(), before + 3);
  }
  Namespace* root = doc->root();
  doc = nullptr;
  auto entries = live(range);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second, root);
}

TEST_F(DocumentTest, DetachAllKeepsSlotsButNotLife) {
  auto doc = new_document();
  auto& member = add_new_member<Namespace>(*doc->root());
  doc->detach_all();
  EXPECT_FALSE(member.is_alive());
  EXPECT_EQ(member.parent_element(), nullptr);
  EXPECT_FALSE(doc->root()->is_alive());
  auto entries = live(doc->elements_with_subtypes(Types::Element));
  EXPECT_EQ(entries.size(), 3u);
  for (auto [type, e] : entries) {
    EXPECT_FALSE(e->is_alive()) << type_name(type);
    EXPECT_EQ(doc->element_at_key(*doc->element_key(*e)), e);
  }
}

TEST_F(DocumentTest, TeardownDestroysEveryHandedOutElementOnce) {
  const auto baseline = testing::empty_name_handles();
  StringID unique{"a-name-used-by-one-element-only"};
  const auto* entry = unique.entry();
  {
    auto doc = new_document();
    auto& ns = add_new_member<Namespace>(*doc->root());
    ns.set_declared_name(unique);
    for (int i = 0; i < 160; ++i) doc->try_construct(static_cast<Types>(8 + i));
    doc->release_element(doc->construct(Types::Comment));
    Element& reused = doc->construct(Types::Feature);
    doc->release_element(reused);
    doc->construct(Types::Feature);
    doc->clear();
    EXPECT_GT(testing::empty_name_handles(), baseline);
  }
  EXPECT_EQ(testing::empty_name_handles(), baseline);
  EXPECT_EQ(entry->handles.load(), 1u);
}

TEST_F(DocumentTest, RedefinedNameListsReuseTheLowestReleasedRecord) {
  auto doc = new_document();
  auto& a = doc->create<Type>();
  auto& b = doc->create<Type>();
  RedefinedNameList& ta = a.redefined_names();
  RedefinedNameList& tb = b.redefined_names();
  EXPECT_NE(&ta, &tb);
  ta.entries.emplace_back(StringID("x"), &a);
  doc->release_element(a);
  EXPECT_EQ(doc->redefined_name_lists().first_free(), 0u);
  auto& c = doc->create<Type>();
  EXPECT_EQ(&c.redefined_names(), &ta);
  EXPECT_TRUE(ta.entries.empty());
}

// A descriptor whose constructor fails after its slot was taken.
Element* failing_construct(void*, GeneratedDocument&, Types) {
  throw std::runtime_error("construction failed");
}

TEST_F(DocumentTest, AFailedConstructionLeavesNoSlotForTeardown) {
  const auto baseline = testing::empty_name_handles();
  {
    auto doc = new_document();
    const auto& real = *detail::pool_descriptor_table[pool_index_of(Types::Comment)];
    detail::PoolDescriptor failing = real;
    failing.construct = &failing_construct;

    EXPECT_THROW(doc->construct_in_pool(failing, Types::Comment), std::runtime_error);
    EXPECT_EQ(doc->element_at_key({Types::Comment, {0, 0}}), nullptr);
    EXPECT_TRUE(doc->elements_of_type(Types::Comment).empty());

    Element& live_comment = doc->construct(Types::Comment);
    EXPECT_EQ(position_of(*doc, live_comment), (BlockPosition{0, 0}));
    doc->release_element(live_comment);
    // Reusing a released slot destroys its stale element first; a failure then leaves it empty too.
    EXPECT_THROW(doc->construct_in_pool(failing, Types::Comment), std::runtime_error);
    EXPECT_EQ(doc->element_at_key({Types::Comment, {0, 0}}), nullptr);
    EXPECT_EQ(doc->pool(Types::Comment)->first_free(), 0u);
  }
  EXPECT_EQ(testing::empty_name_handles(), baseline);
}

TEST_F(DocumentTest, RevivedElementsGetTheirOwnConstructionFlags) {
  auto doc = new_document();
  Element& collect = doc->construct(Types::CollectExpression);
  Element& calculation = doc->construct(Types::CaseUsage);
  Element& expose = doc->construct(Types::NamespaceExpose);
  for (Element* e : {&collect, &calculation, &expose}) {
    auto flags = e->flag_bytes();
    e->set_flag_byte(4, 0x17);
    e->set_flag_byte(6, 0);
    e->set_flag_byte(1, 0x60);
    doc->release_element(*e);
    doc->vreuse(*e);
    EXPECT_EQ(e->flag_bytes(), flags) << type_name(e->type_id());
  }
  EXPECT_EQ(collect.flag_byte(4) & 0x3F, 37);
  EXPECT_EQ(static_cast<Relationship&>(expose).visibility(), VisibilityKind::Protected);
}

}  // namespace
}  // namespace norvex::sysml
