#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sysml.model/element_ids.hpp"
#include "sysml.model/path_walker.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/sexp.hpp"
#include "sysml.model/tests/path_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::ElementPathTest;
using testing::named;

struct Visit {
  const Element* element;
  std::string text;
};

// Records every element with its path text; answers `descend` except for `prune`.
std::vector<Visit> walk_texts(Element& start, bool include_implied = true, const Element* prune = nullptr) {
  std::vector<Visit> seen;
  auto record = [&](Element& element, const PathWalkState& state) {
    seen.push_back({&element, std::string(state.text)});
    // The path that the walk hands over is the one whose text it shows.
    EXPECT_EQ(to_string(state.path), state.text);
    return &element != prune;
  };
  PathWalker walker;
  walker.walk(start, record, include_implied);
  return seen;
}

std::string text_of(const std::vector<Visit>& visits, const Element* element) {
  for (const auto& v : visits)
    if (v.element == element) return v.text;
  return "<not visited>";
}

using PathWalkTest = ElementPathTest;

TEST_F(PathWalkTest, TextsFromTheRoot) {
  auto visits = walk_texts(*root);
  struct Case {
    const Element* element;
    std::string_view text;
  };
  const std::vector<Case> cases{
      {root, ""},
      {pm, "P/owningMembership"},
      {P, "P"},
      {am, "P::A/owningMembership"},
      {A, "P::A"},
      {b, "P::A::b"},
      {spaced, "P::A::'my part'"},
      {anon_m, "P::A/3"},
      {anonymous, "P::A/3/1"},
      {c, "P::A/3/1/1/1"},
      {typing, "P::x/1"},
  };
  for (const auto& [element, text] : cases)
    EXPECT_EQ(text_of(visits, element), text) << element_path(*element);
  EXPECT_EQ(visits.front().element, root);
}

TEST_F(PathWalkTest, TextsAgreeWithElementPaths) {
  auto& dup = named<PartUsage>(*doc, "b");
  add_member(*A, dup);
  auto& note = doc->create<Comment>();
  add_member(*anonymous, note);
  // A specialization that owns nothing takes no position among A's children.
  RelatedElementsAdapter<Type::HeritageContainer> heritage{*A, A->heritage_container()};
  heritage.push_back(named<PartDefinition>(*doc, "Base"), Types::Subclassification);
  auto& later = doc->create<PartUsage>();
  add_member(*A, later);
  std::size_t compared = 0;
  for (Element* start :
       {static_cast<Element*>(root), static_cast<Element*>(anonymous), static_cast<Element*>(&later)}) {
    for (const auto& [element, text] : walk_texts(*start)) {
      EXPECT_EQ(text, to_string(element_path_of(*element))) << element_path(*element);
      ++compared;
    }
  }
  EXPECT_GT(compared, 15u);
}

TEST_F(PathWalkTest, OrderIsPreOrderInVisitingOrder) {
  auto visits = walk_texts(*root);
  std::vector<const Element*> order;
  for (const auto& v : visits) order.push_back(v.element);
  auto at = [&](const Element* e) { return std::find(order.begin(), order.end(), e) - order.begin(); };
  EXPECT_LT(at(pm), at(P));
  EXPECT_LT(at(P), at(A));
  EXPECT_LT(at(b), at(spaced));
  EXPECT_LT(at(spaced), at(anonymous));
  EXPECT_LT(at(anonymous), at(c));
  EXPECT_LT(at(c), at(x));
  EXPECT_EQ(std::count(order.begin(), order.end(), x), 1);
}

TEST_F(PathWalkTest, StartsBelowTheRoot) {
  auto named_start = walk_texts(*A);
  EXPECT_EQ(text_of(named_start, A), "P::A");
  EXPECT_EQ(text_of(named_start, b), "P::A::b");
  EXPECT_EQ(text_of(named_start, pm), "<not visited>");

  // An anonymous start keeps its place among its siblings.
  auto anonymous_start = walk_texts(*anonymous);
  EXPECT_EQ(text_of(anonymous_start, anonymous), "P::A/3/1");
  EXPECT_EQ(text_of(anonymous_start, c), "P::A/3/1/1/1");
}

TEST_F(PathWalkTest, PrunedSubtreesKeepSiblingTextsRight) {
  auto visits = walk_texts(*root, true, anon_m);
  EXPECT_EQ(text_of(visits, anon_m), "P::A/3");
  EXPECT_EQ(text_of(visits, anonymous), "<not visited>");
  EXPECT_EQ(text_of(visits, c), "<not visited>");
  EXPECT_EQ(text_of(visits, x), "P::x");
  EXPECT_EQ(text_of(visits, typing), "P::x/1");
}

TEST_F(PathWalkTest, ImpliedRelationshipsTakeNoPositionWhenExcluded) {
  static_cast<Relationship*>(anon_m)->set_implied(true);
  auto& later = doc->create<PartUsage>();
  auto& later_m = add_member(*A, later);
  auto with = walk_texts(*root, true);
  auto without = walk_texts(*root, false);
  EXPECT_EQ(text_of(with, &later_m), "P::A/4");
  EXPECT_EQ(text_of(without, &later_m), "P::A/3");
  EXPECT_EQ(text_of(without, anonymous), "<not visited>");
  EXPECT_EQ(text_of(without, b), "P::A::b");
}

class PrecomputeTest : public ElementPathTest {
 protected:
  PrecomputeTest() : ElementPathTest("memory://lib.sysml") {}
  void SetUp() override {
    doc->change_document_tier(DocumentTier::StandardLibrary);
    ElementPathTest::SetUp();
  }
};

TEST_F(PrecomputeTest, SameIdentifiersAsLazyDerivation) {
  const auto visits = walk_texts(*root);
  for (const auto& visit : visits) EXPECT_TRUE(visit.element->stored_element_id().is_nil());
  std::vector<std::pair<const Element*, UUID>> expected;
  for (const auto& visit : visits) expected.emplace_back(visit.element, derive_element_id(*visit.element));
  for (const auto& [element, id] : expected) {
    if (element != P) {
      EXPECT_TRUE(element->stored_element_id().is_nil());
    }
  }

  precompute_element_ids(*doc);
  for (const auto& [element, id] : expected)
    EXPECT_EQ(element->stored_element_id(), id) << element_path(*element);
  EXPECT_EQ(P->stored_element_id(), url_uuid(std::string(sysml_namespace_url) + "P"));

  precompute_element_ids(*doc);
  for (const auto& [element, id] : expected) EXPECT_EQ(element->stored_element_id(), id);
}

TEST_F(PrecomputeTest, StoredIdentifiersAreKept) {
  const UUID fixed = boost::uuids::string_generator()("11111111-2222-3333-4444-555555555555");
  b->set_element_id(fixed);
  precompute_element_ids(*A);
  EXPECT_EQ(b->stored_element_id(), fixed);
  EXPECT_EQ(spaced->stored_element_id(), derive_element_id(*spaced));
  EXPECT_TRUE(x->stored_element_id().is_nil());
}

TEST_F(PrecomputeTest, ContextDerivesFromItsBase) {
  ElementIdContext ids{b, top_level_namespace(*doc), std::nullopt};
  EXPECT_EQ(ids.derive("P::A::b"), uuid_v5(P->element_id(), "P::A::b"));
  EXPECT_EQ(ids.base, P->element_id());
  ids.current = P;
  EXPECT_EQ(ids.derive("ignored"), P->element_id());
}

using SexpTest = ElementPathTest;

TEST_F(SexpTest, SingleNodes) {
  auto& s = named<PartUsage>(*doc, "n", "s");
  auto& only_short = named<PartUsage>(*doc, "", "s");
  auto& spaced_name = named<PartUsage>(*doc, "a b");
  auto empty = testing::new_document();
  struct Case {
    const Element* element;
    std::string_view text;
  };
  const std::vector<Case> cases{
      {&s, "(PartUsage <s> n)"},
      {&only_short, "(PartUsage <s>)"},
      {&spaced_name, "(PartUsage a b)"},
      {empty->root(), "(Namespace)"},
      {b, "(PartUsage b)"},
  };
  for (const auto& [element, text] : cases) EXPECT_EQ(sexp(*element), text);
}

TEST_F(SexpTest, IndentedAndSingleLine) {
  auto small = testing::new_document();
  auto& p = named<Package>(*small, "P");
  add_member(*small->root(), p);
  add_member(p, named<PartDefinition>(*small, "A"));
  EXPECT_EQ(sexp(*small->root()),
            "(Namespace\n  (OwningMembership\n    (Package P\n      (OwningMembership\n        "
            "(PartDefinition A)))))");
  EXPECT_EQ(sexp(*small->root(), {.indent = 0}),
            "(Namespace (OwningMembership (Package P (OwningMembership (PartDefinition A)))))");
  const std::string three = sexp(*small->root(), {.indent = 3});
  EXPECT_NE(three.find("\n      (Package P"), std::string::npos) << three;
  std::pmr::monotonic_buffer_resource resource;
  EXPECT_EQ(sexp(*small->root(), {.indent = 0}, &resource),
            "(Namespace (OwningMembership (Package P (OwningMembership (PartDefinition A)))))");
}

TEST_F(SexpTest, References) {
  const std::string plain = sexp(*x, {.indent = 0});
  EXPECT_EQ(plain, "(PartUsage x (FeatureTyping))");
  EXPECT_EQ(sexp(*x, {.indent = 0, .print_references = true}), "(PartUsage x (FeatureTyping to P::A))");
  // An owning membership writes no reference even though it has a target.
  EXPECT_EQ(sexp(*A, {.indent = 0, .print_references = true}).find(" to "), std::string::npos);
  EXPECT_NE(sexp(*P, {.indent = 0, .print_references = true}).find("(FeatureTyping to P::A)"),
            std::string::npos);

  // A relationship whose target it owns itself writes none either.
  auto& owner = named<PartUsage>(*doc, "o");
  RelatedElementsAdapter<Type::HeritageContainer> heritage{owner, owner.heritage_container(),
                                                           detail::Ownership::owned};
  heritage.push_back(doc->create<Feature>(), Types::Subsetting, NameID::Regular);
  const std::string owned = sexp(owner, {.indent = 0, .print_references = true});
  EXPECT_EQ(owned.find(" to "), std::string::npos) << owned;

  // Nor does one whose target is a placeholder, waiting for resolution.
  auto& waiting = named<PartUsage>(*doc, "w");
  RelatedElementsAdapter<Type::HeritageContainer> pending{waiting, waiting.heritage_container()};
  pending.push_back(*placeholder_type_reference(), Types::FeatureTyping);
  EXPECT_EQ(sexp(waiting, {.indent = 0, .print_references = true}), "(PartUsage w (FeatureTyping))");
}

TEST_F(SexpTest, ImpliedSubtreesCanBeLeftOut) {
  static_cast<Relationship*>(typing)->set_implied(true);
  EXPECT_EQ(sexp(*x, {.indent = 0}), "(PartUsage x (FeatureTyping))");
  EXPECT_EQ(sexp(*x, {.indent = 0, .include_implicit = false}), "(PartUsage x)");
  const std::string full = sexp(*A, {.indent = 0});
  static_cast<Relationship*>(anon_m)->set_implied(true);
  const std::string pruned = sexp(*A, {.indent = 0, .include_implicit = false});
  EXPECT_EQ(pruned,
            "(PartDefinition A (OwningMembership (PartUsage b)) (OwningMembership (PartUsage my part)))");
  EXPECT_NE(full, pruned);
}

TEST_F(SexpTest, DeepModelsNeedNoRecursion) {
  Namespace* at = root;
  for (int i = 0; i < 20000; ++i) {
    auto& next = doc->create<Package>();
    add_member(*at, next);
    at = &next;
  }
  const std::string text = sexp(*root, {.indent = 0});
  EXPECT_EQ(std::count(text.begin(), text.end(), '('), std::count(text.begin(), text.end(), ')'));
  EXPECT_GT(std::count(text.begin(), text.end(), '('), 40000);
}

}  // namespace
}  // namespace norvex::sysml
