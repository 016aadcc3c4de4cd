#include <gtest/gtest.h>

#include <vector>

#include "sysml.model/member_range.hpp"
#include "sysml.model/tests/path_fixture.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.model/walks/filters.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_member;
using testing::named;
using testing::new_document;

using Pair = RelatedElement<FeatureMembership, Feature>;

class WalkFiltersTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document("memory://filters.sysml");
  Type& owner = named<Type>(*doc, "T");

  Feature& end(std::string_view name, Feature* referenced) {
    auto& f = named<Feature>(*doc, name);
    add_member(owner, f, Types::EndFeatureMembership);
    if (referenced != nullptr) {
      RelatedElementsAdapter<Type::HeritageContainer> heritage{f, f.heritage_container()};
      heritage.push_back(*referenced, Types::ReferenceSubsetting);
    }
    return f;
  }

  // The referenced features of the ends, after skipping `skip` of them, in walk order.
  template <class Filter>
  std::vector<Feature*> referenced(Filter filter) {
    std::vector<Feature*> out;
    auto record = [&](const TypedRef<Feature>& value) { out.push_back(value.element); };
    auto visitor = wrap_related_visitor<FeatureMembership, Feature>(record, true, filter,
                                                                    projections::ReferencedFeature{});
    visit_member_range(owner, member_selector(MemberGroup::owned_c, 1), true, visitor);
    return out;
  }
};

TEST_F(WalkFiltersTest, EndsWithReferencedFeatures) {
  auto &a = named<Feature>(*doc, "a"), &b = named<Feature>(*doc, "b");
  end("first", nullptr);
  end("second", &a);
  auto& plain = named<Feature>(*doc, "plain");
  add_member(owner, plain, Types::FeatureMembership);
  end("third", &b);
  using Ends = PredicateJoin<filters::IsEnd, filters::ReferencedFeature>;
  EXPECT_EQ(referenced(Ends{}), (std::vector<Feature*>{&a, &b}));
  // Skip counts only the pairs that passed the filters before it.
  using SecondEnd = PredicateJoin<filters::IsEnd, filters::ReferencedFeature, filters::Skip>;
  EXPECT_EQ(referenced(SecondEnd{{{}, {}, {1}}}), (std::vector<Feature*>{&b}));
  EXPECT_TRUE(referenced(SecondEnd{{{}, {}, {2}}}).empty());
}

TEST_F(WalkFiltersTest, DirectionsAndFindIf) {
  auto& in = named<Feature>(*doc, "in");
  in.set_direction(FeatureDirectionKind::in);
  auto& both = named<Feature>(*doc, "both");
  both.set_direction(FeatureDirectionKind::inout);
  auto& out = named<Feature>(*doc, "out");
  out.set_direction(FeatureDirectionKind::out);
  for (Feature* f : {&in, &both, &out}) add_member(owner, *f, Types::FeatureMembership);

  auto collect = [&](FeatureDirectionKind kind) {
    std::vector<Feature*> seen;
    auto record = [&](const Pair& value) { seen.push_back(value.element); };
    auto visitor =
        wrap_related_visitor<FeatureMembership, Feature>(record, true, filters::WithDirection{kind});
    visit_member_range(owner, member_selector(MemberGroup::owned_c), true, visitor);
    return seen;
  };
  EXPECT_EQ(collect(FeatureDirectionKind::in), (std::vector<Feature*>{&in, &both}));
  EXPECT_EQ(collect(FeatureDirectionKind::out), (std::vector<Feature*>{&both, &out}));

  std::optional<Pair> found;
  auto named_out = [](const Pair& value) { return value.element->name() == StringID("out"); };
  detail::FindIf<Pair, decltype(named_out)> find{named_out, found};
  auto visitor = wrap_related_visitor<FeatureMembership, Feature>(find);
  visit_member_range(owner, member_selector(MemberGroup::owned_c), true, visitor);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->element, &out);
  EXPECT_EQ(visitor.action, VisitAction::Stop);
}

// The first type of the first end that has one: ends without a type are passed over, and the types
// come from the end's typings, directly or through what it subsets, never from the types' supertypes.
TEST_F(WalkFiltersTest, FirstTypeOfTheEnds) {
  auto first_end_type = [&] {
    std::optional<TypedRefOfType> result;
    Visitable<FeatureMembership, Feature, filters::IsEnd, projections::FeatureTypes> ends{
        {&owner, member_selector(MemberGroup::owned_c, 1)}};
    ends.visit(detail::FirstType{result});
    return result;
  };
  EXPECT_FALSE(first_end_type());

  Type& general = named<Type>(*doc, "G");
  Type& specific = named<Type>(*doc, "S");
  relate(specific, general, Types::Specialization);
  auto& plain = named<Feature>(*doc, "plain");
  add_member(owner, plain, Types::FeatureMembership);
  relate(plain, general, Types::FeatureTyping);
  auto& untyped = end("untyped", nullptr);
  auto& typed_through = end("through", nullptr);
  auto& typed = named<Feature>(*doc, "typed");
  add_member(*doc->root(), typed);
  relate(typed, specific, Types::FeatureTyping);
  relate(typed_through, typed, Types::Subsetting);
  (void)untyped;

  auto found = first_end_type();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->type, &specific);
  EXPECT_EQ(found->kind, specific.type_id());

  std::vector<Type*> all;
  FeatureTypeRange{&typed_through}.visit([&](TypedRefOfType t) { all.push_back(t.type); });
  EXPECT_EQ(all, std::vector<Type*>{&specific});
}

// A callable that answers Stop ends the visit at its pair: later pairs are not even offered to the filter.
TEST_F(WalkFiltersTest, StopFromTheCallableEndsTheVisit) {
  Feature* features[3];
  for (int i = 0; i < 3; ++i) {
    features[i] = &named<Feature>(*doc, fmt::format("f{}", i));
    add_member(owner, *features[i], Types::FeatureMembership);
  }
  std::size_t filtered = 0;
  auto counting = [&filtered](const Pair&) {
    ++filtered;
    return true;
  };
  std::vector<Feature*> seen;
  auto stop_at_second = [&](const Pair& value) {
    seen.push_back(value.element);
    return value.element == features[1] ? VisitAction::Stop : VisitAction::Continue;
  };
  auto visitor = wrap_related_visitor<FeatureMembership, Feature>(stop_at_second, true, counting);
  visit_member_range(owner, member_selector(MemberGroup::owned_c), true, visitor);
  EXPECT_EQ(seen, (std::vector<Feature*>{features[0], features[1]}));
  EXPECT_EQ(filtered, 2u);
  EXPECT_EQ(visitor.action, VisitAction::Stop);
}

// A relationship without a related element is passed over before the filter and the callable.
TEST_F(WalkFiltersTest, PairsWithoutARelatedElementNeverReachTheFilter) {
  using Row = RelatedElement<Membership, Element>;
  auto& empty = doc->create<Membership>();
  std::size_t filtered = 0;
  auto counting = [&filtered](const Row&) {
    ++filtered;
    return true;
  };
  std::size_t called = 0;
  auto count = [&called](const Row&) { ++called; };
  auto visitor = wrap_related_visitor<Membership, Element>(count, true, counting);
  EXPECT_EQ(visit_one(visitor, &empty), VisitAction::Continue);
  auto& a = named<Feature>(*doc, "a");
  add_member(owner, a, Types::OwningMembership);
  visit_member_range(owner, member_selector(MemberGroup::owned_b), true, visitor);
  EXPECT_EQ(filtered, called);
  EXPECT_EQ(called, 1u);
}

// The replacing filters pass exactly the pairs for which their projections find an element, so that a
// Skip after them counts replaced pairs only.
TEST_F(WalkFiltersTest, ReplacingFiltersPassWhatTheirProjectionsFind) {
  auto& a = named<Feature>(*doc, "a");
  Feature& with = end("with", &a);
  Feature& without = end("without", nullptr);
  auto row = [](Feature& f) { return Pair{Types::EndFeatureMembership, f.type_id(), nullptr, &f}; };
  EXPECT_TRUE(filters::ReferencedFeature{}(row(with)));
  EXPECT_EQ(projections::ReferencedFeature{}(row(with)).element, &a);
  EXPECT_FALSE(filters::ReferencedFeature{}(row(without)));
  EXPECT_EQ(projections::ReferencedFeature{}(row(without)).element, nullptr);
  EXPECT_FALSE(filters::Argument{}(row(with)));
  // Only a plain parameter membership offers operands; a return parameter's never.
  using Parameter = RelatedElement<ParameterMembership, Feature>;
  EXPECT_FALSE(
      filters::Operand{}(Parameter{Types::ReturnParameterMembership, with.type_id(), nullptr, &with}));
}

// Views over several unrelated kinds walk a common base and keep the pairs of the listed kinds and their
// subtypes.
TEST(KindFilters, PassListedKindsWithTheirSubtypes) {
  using Any = RelatedElement<Relationship, Element>;
  const filters::RelationshipKinds<Types::OwningMembership, Types::Annotation> relationships;
  const filters::ElementKinds<Types::MetadataFeature, Types::MetadataUsage> elements;
  struct Case {
    Types relationship;
    Types element;
    bool relationship_passes;
    bool element_passes;
  };
  const Case cases[] = {
      {Types::OwningMembership, Types::MetadataUsage, true, true},
      {Types::FeatureMembership, Types::MetadataFeature, true, true},
      {Types::Annotation, Types::Comment, true, false},
      {Types::Membership, Types::Documentation, false, false},
      {Types::Dependency, Types::PartUsage, false, false},
  };
  for (const Case& c : cases) {
    const Any pair{c.relationship, c.element, nullptr, nullptr};
    EXPECT_EQ(relationships(pair), c.relationship_passes) << static_cast<int>(c.relationship);
    EXPECT_EQ(elements(pair), c.element_passes) << static_cast<int>(c.element);
  }
}

}  // namespace
}  // namespace norvex::sysml
