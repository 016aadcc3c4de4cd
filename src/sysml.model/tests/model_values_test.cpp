#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "sysml.model/document_factories.hpp"
#include "sysml.model/feature_direction.hpp"
#include "sysml.model/member_name_multimap.hpp"
#include "sysml.model/multiplicity_bounds.hpp"
#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using Bound = std::optional<std::int64_t>;
constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();

TEST(MultiplicityBounds, Properties) {
  struct Case {
    MultiplicityBounds bounds;
    std::string text;
    Bound span;
    Bound upper_or_lower;
    bool empty;
  };
  const std::vector<Case> cases{
      {{3, 4}, "[3]", 1, 4, false},
      {{0, 2}, "[0..1]", 2, 2, false},
      {{1, std::nullopt}, "[1..*]", std::nullopt, std::nullopt, false},
      {{5, 5}, "[5..4]", 0, 5, true},
      {{5, 2}, "[5..1]", 0, 5, true},
      {MultiplicityBounds(Bound{7}), "[0..6]", 7, 7, false},
      {MultiplicityBounds(Bound{}), "[0..*]", std::nullopt, std::nullopt, false},
      {{max64, max64}, fmt::format("[{}]", max64), 0, max64, true},
      {{0, min64}, fmt::format("[0..{}]", min64), 0, 0, true},
      // More values than the largest 64-bit integer: the span saturates instead of overflowing.
      {{min64, 10}, fmt::format("[{}..9]", min64), max64, 10, false},
      {{-1, max64}, fmt::format("[-1..{}]", max64 - 1), max64, max64, false},
      {{min64, max64}, fmt::format("[{}..{}]", min64, max64 - 1), max64, max64, false},
      {{-2, max64}, fmt::format("[-2..{}]", max64 - 1), max64, max64, false},
      {{0, max64}, fmt::format("[0..{}]", max64 - 1), max64, max64, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.bounds.to_string(), c.text);
    EXPECT_EQ(fmt::format("{}", c.bounds), c.text);
    EXPECT_EQ(c.bounds.span(), c.span) << c.text;
    EXPECT_EQ(c.bounds.upper_or_lower(), c.upper_or_lower) << c.text;
    EXPECT_EQ(c.bounds.is_empty(), c.empty) << c.text;
  }
}

TEST(MultiplicityBounds, Equality) {
  EXPECT_EQ(MultiplicityBounds(1, std::nullopt), MultiplicityBounds(1, std::nullopt));
  EXPECT_NE(MultiplicityBounds(1, std::nullopt), MultiplicityBounds(1, 2));
  EXPECT_NE(MultiplicityBounds(1, 2), MultiplicityBounds(0, 2));
  EXPECT_EQ(MultiplicityBounds(Bound{2}), MultiplicityBounds(0, 2));
}

using FeatureDirectionTest = testing::ModelTest;

TEST_F(FeatureDirectionTest, InoutCountsAsBoth) {
  auto doc = testing::new_document();
  auto& f = doc->create<Feature>();
  EXPECT_FALSE(f.direction());
  EXPECT_FALSE(is_directed(f));
  EXPECT_FALSE(is_direction(f, FeatureDirectionKind::in));
  EXPECT_FALSE(is_direction(f, FeatureDirectionKind::out));

  struct Case {
    FeatureDirectionKind kind;
    bool in, inout, out;
  };
  for (const Case& c : {Case{FeatureDirectionKind::in, true, false, false},
                        Case{FeatureDirectionKind::inout, true, true, true},
                        Case{FeatureDirectionKind::out, false, false, true}}) {
    f.set_direction(c.kind);
    EXPECT_EQ(f.direction(), c.kind);
    EXPECT_EQ(f.explicit_direction(), c.kind);
    EXPECT_TRUE(is_directed(f));
    EXPECT_EQ(is_direction(f, FeatureDirectionKind::in), c.in);
    EXPECT_EQ(is_direction(f, FeatureDirectionKind::inout), c.inout);
    EXPECT_EQ(is_direction(f, FeatureDirectionKind::out), c.out);
  }
  f.set_direction(std::nullopt);
  EXPECT_FALSE(is_directed(f));
}

TEST_F(FeatureDirectionTest, ParameterDirectionWinsOverTheDeclaredOne) {
  auto doc = testing::new_document();
  auto& f = doc->create<Feature>();
  f.set_direction(FeatureDirectionKind::out);
  f.set_flag_bits(5, 3, static_cast<std::uint8_t>(FeatureDirectionKind::in));
  EXPECT_EQ(f.direction(), FeatureDirectionKind::in);
  EXPECT_EQ(f.explicit_direction(), FeatureDirectionKind::out);
  EXPECT_TRUE(is_direction(f, FeatureDirectionKind::in));
  EXPECT_FALSE(is_direction(f, FeatureDirectionKind::out));
}

class MemberNameMultimapTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = testing::new_document();
  Element& x = doc->create<Feature>();
  Element& y = doc->create<Feature>();
  Element& z = doc->create<Feature>();
  StringID a{"a"}, b{"b"}, c{"c"};

  static std::vector<Element*> elements(std::span<const MemberNameMultimap::Entry> entries) {
    std::vector<Element*> out;
    for (const auto& e : entries) out.push_back(e.element);
    return out;
  }
};

TEST_F(MemberNameMultimapTest, EqualNamesKeepInsertionOrder) {
  MemberNameMultimap map;
  map.insert(a, &x);
  map.insert(b, &y);
  map.insert(a, &z);
  EXPECT_EQ(elements(map.equal_range(a)), (std::vector<Element*>{&x, &z}));
  EXPECT_EQ(elements(map.equal_range(b)), (std::vector<Element*>{&y}));
  EXPECT_TRUE(map.equal_range(c).empty());
  EXPECT_EQ(map.find(a), &x);
  EXPECT_EQ(map.find(c), nullptr);
  EXPECT_TRUE(map.contains(a, &z));
  EXPECT_FALSE(map.contains(a, &y));
  EXPECT_FALSE(map.contains(c));
  ASSERT_TRUE(map.index_of(a, &z));
  EXPECT_EQ(map.entries()[*map.index_of(a, &z)].element, &z);
  EXPECT_EQ(*map.index_of(a, &z), *map.index_of(a) + 1);
  for (std::size_t i = 1; i < map.size(); ++i)
    EXPECT_LE(map.entries()[i - 1].name.compare(map.entries()[i].name), 0);
}

TEST_F(MemberNameMultimapTest, EraseAndRelease) {
  const auto handles = [](const StringID& s) { return s.entry()->handles.load(); };
  const auto before = handles(a);
  MemberNameMultimap map;
  map.insert(a, &x);
  map.insert(b, &y);
  map.insert(a, &z);
  map.insert(a, &y);
  EXPECT_EQ(handles(a), before + 3);

  EXPECT_FALSE(map.erase(b, &x));
  EXPECT_EQ(map.size(), 4u);
  EXPECT_TRUE(map.erase(a, &z));
  EXPECT_EQ(elements(map.equal_range(a)), (std::vector<Element*>{&x, &y}));
  EXPECT_EQ(handles(a), before + 2);
  EXPECT_EQ(map.erase_all(a), 2u);
  EXPECT_EQ(map.erase_all(a), 0u);
  EXPECT_EQ(handles(a), before);
  EXPECT_EQ(elements(map.entries()), (std::vector<Element*>{&y}));
  map.clear();
  EXPECT_TRUE(map.empty());
}

TEST(DocumentFactories, DefaultDocuments) {
  auto first = make_default_document();
  auto second = make_default_document();
  EXPECT_NE(first->document_id(), second->document_id());
  EXPECT_EQ(first->language(), StringID("plaintext"));
  EXPECT_EQ(first->language(), second->language());
  EXPECT_EQ(first->document_tier(), DocumentTier::Project);
  EXPECT_TRUE(first->url().empty());
  EXPECT_NE(first->root(), nullptr);
}

TEST(DocumentFactories, CopyKeepsTheCallersOptions) {
  auto options = testing::options("memory://copied.sysml");
  options.tier = DocumentTier::External;
  auto doc = make_document_copy(options);
  EXPECT_EQ(doc->url().buffer(), "memory://copied.sysml");
  EXPECT_EQ(doc->document_tier(), DocumentTier::External);
  EXPECT_EQ(doc->document_id(), options.document_id);
  EXPECT_EQ(options.url.buffer(), "memory://copied.sysml");
  EXPECT_NE(doc->root(), nullptr);
}

}  // namespace
}  // namespace norvex::sysml

namespace norvex::sysml {
namespace {

TEST(DocumentExports, PublicMembersOfTheRootOnly) {
  auto doc = testing::new_document();
  auto& shown = doc->create<Package>();
  shown.set_declared_name(StringID("shown"));
  shown.set_declared_short_name(StringID("s"));
  auto& shown_membership = testing::add_member(*doc->root(), shown);
  auto& hidden = doc->create<Package>();
  hidden.set_declared_name(StringID("hidden"));
  testing::add_member(*doc->root(), hidden).set_visibility(VisibilityKind::Private);
  auto& nested = doc->create<Package>();
  nested.set_declared_name(StringID("nested"));
  testing::add_member(shown, nested);
  doc->exported_names().emplace(StringID("stale"), &hidden);

  collect_exports(*doc);
  const auto& exported = doc->exported_names();
  EXPECT_EQ(exported.size(), 2u);
  ASSERT_TRUE(exported.contains(StringID("shown")));
  EXPECT_EQ(exported.at(StringID("shown")), &shown_membership);
  EXPECT_EQ(exported.at(StringID("s")), &shown_membership);
  EXPECT_FALSE(exported.contains(StringID("hidden")));
  EXPECT_FALSE(exported.contains(StringID("nested")));
  EXPECT_FALSE(exported.contains(StringID("stale")));

  auto empty = testing::new_document();
  empty->exported_names().emplace(StringID("stale"), empty->root());
  collect_exports(*empty);
  EXPECT_TRUE(empty->exported_names().empty());
}

}  // namespace
}  // namespace norvex::sysml
