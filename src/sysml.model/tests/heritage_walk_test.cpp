#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysml.model/tests/path_fixture.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {
namespace {

using testing::chain;
using testing::relate;

using testing::add_member;
using testing::named;
using testing::new_document;

struct Step {
  const Type* general;
  std::uint32_t depth;
  std::uint8_t parity;
  friend bool operator==(const Step&, const Step&) = default;
};

void PrintTo(const Step& s, std::ostream* os) {
  *os << "{" << (s.general ? std::string(s.general->name().value_or(StringID("?")).view()) : "null") << ", "
      << s.depth << ", " << int(s.parity) << "}";
}

std::vector<Step> steps(const Type& start, HeritageOptions options = {}) {
  std::vector<Step> out;
  HeritageStream walk(start, options);
  while (auto entry = walk.pop()) out.push_back({entry->general, entry->depth, entry->parity});
  return out;
}

class HeritageWalkTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document("memory://heritage.kerml");

  Type& type(std::string_view name) { return named<Type>(*doc, name); }
  Feature& feature(std::string_view name) { return named<Feature>(*doc, name); }
};

TEST_F(HeritageWalkTest, NoHeritage) {
  Type& lone = type("lone");
  EXPECT_TRUE(steps(lone).empty());
  HeritageStream walk(lone, {});
  EXPECT_EQ(walk.next_entry().valid, 0);
  EXPECT_FALSE(walk.pop());
}

TEST_F(HeritageWalkTest, DiamondsYieldEachSupertypeOnce) {
  Type &a = type("A"), &b = type("B"), &c = type("C"), &d = type("D");
  relate(d, b, Types::Specialization);
  relate(d, c, Types::Specialization);
  relate(b, a, Types::Specialization);
  relate(c, a, Types::Specialization);
  EXPECT_EQ(steps(d), (std::vector<Step>{{&b, 1, 0}, {&a, 2, 0}, {&c, 1, 0}}));
  EXPECT_EQ(steps(d, {1, 1, 0}), (std::vector<Step>{{&b, 1, 0}, {&a, 2, 0}, {&c, 1, 0}, {&a, 2, 0}}));
}

TEST_F(HeritageWalkTest, CyclesEnd) {
  Type &a = type("A"), &b = type("B"), &self = type("S");
  relate(a, b, Types::Specialization);
  relate(b, a, Types::Specialization);
  relate(self, self, Types::Specialization);
  EXPECT_EQ(steps(a), (std::vector<Step>{{&b, 1, 0}, {&a, 2, 0}}));
  EXPECT_EQ(steps(self), (std::vector<Step>{{&self, 1, 0}}));
  EXPECT_TRUE(a.specializes(b));
  EXPECT_FALSE(self.specializes(a));
}

TEST_F(HeritageWalkTest, ConjugationFlipsParity) {
  Type &t = type("T"), &u = type("U"), &v = type("V"), &w = type("W"), &x = type("X");
  relate(t, x, Types::Specialization);
  relate(t, u, Types::Conjugation);
  relate(u, v, Types::Specialization);
  relate(v, w, Types::Conjugation);
  // A conjugated type offers only its conjugation.
  EXPECT_EQ(steps(t), (std::vector<Step>{{&u, 1, 1}, {&v, 2, 1}, {&w, 3, 0}}));
  EXPECT_TRUE(t.is_conjugated());
  EXPECT_FALSE(u.is_conjugated());
  ASSERT_NE(t.owned_conjugator(), nullptr);
  EXPECT_EQ(t.owned_conjugator()->type_id(), Types::Conjugation);
  EXPECT_EQ(u.owned_conjugator(), nullptr);
}

TEST_F(HeritageWalkTest, ImpliedRelationshipsCanBeLeftOut) {
  Feature &f = feature("f"), &declared = feature("declared");
  Type& implied = type("implied");
  relate(f, declared, Types::Subsetting);
  relate(f, implied, Types::Specialization).set_implied(true);
  EXPECT_EQ(steps(f, {1, 0, 1}), (std::vector<Step>{{&declared, 1, 0}}));
  EXPECT_EQ(steps(f, {1, 1, 1}), (std::vector<Step>{{&declared, 1, 0}, {&implied, 1, 0}}));
}

TEST_F(HeritageWalkTest, OwnedChainsResolveToTheirLastFeature) {
  Feature &f = feature("f"), &a = feature("a"), &b = feature("b"), &chained = doc->create<Feature>();
  Type& base = type("base");
  relate(b, base, Types::FeatureTyping);
  chain(chained, {&a, &b});
  relate(f, chained, Types::Subsetting, detail::Ownership::owned);
  ASSERT_EQ(chained.owning_relationship().get()->type_id(), Types::Subsetting);
  EXPECT_EQ(last_chaining_feature(chained), &b);

  EXPECT_EQ(steps(f, {1, 1, 1}), (std::vector<Step>{{&b, 1, 0}, {&base, 2, 0}}));
  // Without resolution the owned chain feature is produced; its chaining is not walked.
  EXPECT_EQ(steps(f, {0, 1, 1}), (std::vector<Step>{{&chained, 1, 0}}));
  EXPECT_TRUE(f.conforms(base));
  EXPECT_TRUE(f.conforms(b));
  EXPECT_FALSE(f.specializes(b));
  EXPECT_TRUE(f.specializes(chained));
  // A chain feature walked in its own right leads on to its last link.
  EXPECT_EQ(steps(chained, {1, 1, 1}), (std::vector<Step>{{&b, 1, 0}, {&base, 2, 0}}));
}

TEST_F(HeritageWalkTest, DropLastPrunes) {
  Type &a = type("A"), &b = type("B"), &c = type("C");
  relate(c, b, Types::Specialization);
  relate(b, a, Types::Specialization);
  relate(c, a, Types::Specialization);
  HeritageStream walk(c, {});
  auto first = walk.pop();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->general, &b);
  walk.drop_last();
  auto second = walk.pop();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->general, &a);
  EXPECT_EQ(second->depth, 1u);
  EXPECT_FALSE(walk.pop());
  walk.drop_last();
}

TEST_F(HeritageWalkTest, StatesAreReusedAndMovedHandlesHoldNothing) {
  Type &a = type("A"), &b = type("B");
  relate(a, b, Types::Specialization);
  const HeritageStream::Impl* first = nullptr;
  {
    HeritageStream walk(a, {});
    first = walk.state();
    EXPECT_TRUE(walk.pop());
  }
  HeritageStream again(a, {});
  EXPECT_EQ(again.state(), first);
  EXPECT_EQ(again.state()->visited.size(), 0u);
  HeritageStream moved = std::move(again);
  EXPECT_EQ(moved.state(), first);
  // The handle's dereference is noexcept, so a broken contract ends the process.
  EXPECT_DEATH(again.pop(), "ptr_ != nullptr");
}

TEST_F(HeritageWalkTest, Conformance) {
  Type &a = type("A"), &b = type("B"), &c = type("C");
  relate(b, a, Types::Specialization);
  EXPECT_TRUE(c.conforms(c));
  EXPECT_TRUE(c.specializes(c));
  EXPECT_TRUE(b.specializes(a));
  EXPECT_FALSE(a.specializes(b));
  EXPECT_FALSE(c.conforms(a));
}

TEST_F(HeritageWalkTest, ConformanceToPaths) {
  auto& p = named<Package>(*doc, "P", "p");
  add_member(*doc->root(), p);
  Type& a = type("A");
  add_member(p, a);
  Type& b = type("B");
  relate(b, a, Types::Specialization);
  const std::vector<std::string> names{"P", "A"};
  const std::vector<std::string_view> short_names{"p", "A"};
  const std::vector<StringID> ids{StringID("P"), StringID("A")};
  EXPECT_TRUE(b.specializes(std::span<const std::string>(names)));
  EXPECT_TRUE(b.conforms(std::span<const std::string_view>(short_names)));
  EXPECT_TRUE(a.specializes(std::span<const StringID>(ids)));
  const std::vector<std::string_view> partial{"A"};
  EXPECT_FALSE(b.specializes(std::span<const std::string_view>(partial)));
  // A package outside the root matches no path.
  auto& loose = named<Package>(*doc, "P");
  Type& c = type("A");
  add_member(loose, c);
  EXPECT_FALSE(c.specializes(std::span<const std::string>(names)));
}

TEST_F(HeritageWalkTest, DirectionThroughConjugation) {
  Type &owner = type("owner"), &conjugate = type("conjugate"), &unrelated = type("unrelated");
  auto& f = feature("f");
  add_member(owner, f, Types::FeatureMembership);
  f.set_direction(FeatureDirectionKind::in);
  relate(conjugate, owner, Types::Conjugation);
  EXPECT_EQ(owner.direction_of(f), FeatureDirectionKind::in);
  EXPECT_EQ(conjugate.direction_of(f), FeatureDirectionKind::out);
  EXPECT_EQ(unrelated.direction_of(f), std::nullopt);
  f.set_direction(FeatureDirectionKind::inout);
  EXPECT_EQ(conjugate.direction_of(f), FeatureDirectionKind::inout);
  f.set_direction(std::nullopt);
  EXPECT_EQ(owner.direction_of(f), std::nullopt);
}

TEST_F(HeritageWalkTest, MultiplicityFallsBackToTheBodyInKerml) {
  for (std::string_view language : {"kerml", "sysml"}) {
    auto d = new_document(language == "kerml" ? "memory://m.kerml" : "memory://m.sysml");
    d->set_language(StringID(language));
    auto& t = d->create<Type>();
    auto& range = d->create<MultiplicityRange>();
    add_member(t, range);
    EXPECT_EQ(t.multiplicity(), language == "kerml" ? &range : nullptr) << language;

    auto& declared = d->create<MultiplicityRange>();
    auto& slot = d->create<OwningMembership>();
    t.set_declared_multiplicity_member(&slot);
    Element::take_ownership(t, slot);
    static_cast<Membership&>(slot).set_related_element(declared, RelatedElementOptions::owning());
    EXPECT_EQ(t.multiplicity(), &declared) << language;
  }
}

}  // namespace
}  // namespace norvex::sysml
