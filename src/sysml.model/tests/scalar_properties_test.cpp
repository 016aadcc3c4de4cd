#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "sysml.model/flag_properties.hpp"
#include "sysml.model/generated/ranges.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/types/requirement_accessors.hpp"
#include "sysml.model/types/slot_accessors.hpp"
#include "sysml.model/walks/filters.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml {
namespace {

using testing::relate;

using testing::add_member;
using testing::add_new_member;

class ScalarPropertiesTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = testing::new_document();
  Package& pkg = add_new_member<Package>(*doc->root());
};

// Each flag is written through its setter and must not disturb any other bit of the flag bytes.
TEST_F(ScalarPropertiesTest, FlagsRewriteOnlyTheirOwnBit) {
  struct Case {
    const char* name;
    Types kind;
    std::function<bool(const Element&)> get;
    std::function<void(Element&, bool)> set;
  };
  const Case cases[]{
      {"standard", Types::LibraryPackage, is_standard, set_is_standard},
      {"negated", Types::AssertConstraintUsage, is_negated, set_is_negated},
      {"parallel state", Types::StateUsage, is_parallel, set_is_parallel},
      {"parallel definition", Types::StateDefinition, is_parallel, set_is_parallel},
      {"implied connector", Types::Connector, is_implied_relationship, set_is_implied_relationship},
      {"implied association", Types::Association, is_implied_relationship, set_is_implied_relationship},
  };
  for (const Case& c : cases) {
    Element& element = doc->construct(c.kind);
    const auto before = element.flag_bytes();
    EXPECT_FALSE(c.get(element)) << c.name;
    c.set(element, true);
    EXPECT_TRUE(c.get(element)) << c.name;
    auto after = element.flag_bytes();
    int changed_bits = 0;
    for (std::size_t i = 0; i < after.size(); ++i) changed_bits += __builtin_popcount(after[i] ^ before[i]);
    EXPECT_EQ(changed_bits, 1) << c.name;
    c.set(element, false);
    EXPECT_FALSE(c.get(element)) << c.name;
    EXPECT_EQ(element.flag_bytes(), before) << c.name;
  }
}

TEST_F(ScalarPropertiesTest, PortionKindIsOptional) {
  auto& usage = doc->create<OccurrenceUsage>();
  EXPECT_FALSE(portion_kind(usage).has_value());
  for (PortionKind kind : {PortionKind::snapshot, PortionKind::timeslice}) {
    set_portion_kind(usage, kind);
    EXPECT_EQ(portion_kind(usage), kind);
  }
  set_portion_kind(usage, std::nullopt);
  EXPECT_FALSE(portion_kind(usage).has_value());
  set_portion_kind(usage, PortionKind::timeslice);
  EXPECT_EQ(portion_kind(usage), PortionKind::timeslice);
}

TEST_F(ScalarPropertiesTest, RequirementIdIsTheDeclaredShortName) {
  auto& requirement = doc->create<RequirementDefinition>();
  EXPECT_FALSE(req_id(requirement).has_value());
  set_req_id(requirement, StringID("R1"));
  EXPECT_EQ(req_id(requirement), StringID("R1"));
  EXPECT_EQ(requirement.declared_short_name(), StringID("R1"));
  set_req_id(requirement, std::nullopt);
  EXPECT_FALSE(requirement.declared_short_name().has_value());
}

TEST_F(ScalarPropertiesTest, IntersectingEnds) {
  auto& type = add_new_member<Classifier>(pkg);
  auto& other = add_new_member<Classifier>(pkg);
  RelatedElementsAdapter<Type::TypeRelationshipsContainer> rows{type, type.type_relationships_container()};
  auto& owned = *rows.push_back(other, Types::Intersecting).relationship;
  EXPECT_EQ(intersecting_type(owned), &other);
  EXPECT_EQ(type_intersected(owned), &type);

  auto& member = doc->create<Intersecting>();
  add_member(pkg, member);
  EXPECT_EQ(intersecting_type(member), nullptr);
  EXPECT_EQ(type_intersected(member), nullptr);
}

// Counts the relationships that a walk offers, through the same skip filter the typed ranges use.
struct CountingVisitor : ChildrenVisitor {
  filters::Skip skip;
  int count = 0;
  void offer(const Element* element) {
    if (element != nullptr && skip(*element)) ++count;
  }
  VisitAction visit(std::span<Element* const> elements) override {
    for (Element* e : elements) offer(e);
    return VisitAction::Continue;
  }
  VisitAction visit(const NodeRefVector<Element>& vector) override {
    for (Element* e : vector.elements()) offer(e);
    return VisitAction::Continue;
  }
  VisitAction visit(const GenericRelatedElements& related) override {
    for (Element* e : related.relationships()) offer(e);
    return VisitAction::Continue;
  }
};

int count(const MemberRangeRef& range) {
  CountingVisitor visitor;
  visitor.skip.count = range.skip;
  visit_member_range(range, visitor);
  return visitor.count;
}

TEST_F(ScalarPropertiesTest, MemberRangesWalkTheirGroups) {
  auto& connector = add_new_member<Connector>(pkg, Types::FeatureMembership);
  add_new_member<Feature>(connector, Types::EndFeatureMembership);
  EXPECT_EQ(count(member_ranges::connector_end(connector)), 1);
  // The first element is left out of a target range, so one end leaves it empty.
  EXPECT_EQ(count(member_ranges::target_feature(connector)), 0);
  EXPECT_EQ(count(member_ranges::owned_related_element(connector)), 0);

  auto& association = add_new_member<Association>(pkg);
  add_new_member<Feature>(association, Types::EndFeatureMembership);
  add_new_member<Feature>(association, Types::EndFeatureMembership);
  EXPECT_EQ(count(member_ranges::owned_related_element(association)), 2);
  EXPECT_EQ(count(member_ranges::target(association)), 1);
}

TEST_F(ScalarPropertiesTest, SelectorsNameTheirGroupAndInheritance) {
  auto& element = doc->create<Association>();
  struct Case {
    const char* name;
    MemberRangeRef range;
    MemberGroup group;
    std::uint8_t inheritance;
    std::uint64_t skip;
  };
  const Case cases[]{
      {"operand", member_ranges::operand(element), MemberGroup::owned_b, 0, 0},
      {"feature", member_ranges::feature(element), MemberGroup::owned_c, 1, 0},
      {"owned end feature", member_ranges::owned_end_feature(element), MemberGroup::owned_c, 0, 0},
      {"target type", member_ranges::target_type(element), MemberGroup::owned_c, 1, 1},
      {"stakeholder", member_ranges::stakeholder_parameter(element), MemberGroup::owned_b, 1, 0},
      {"view condition", member_ranges::view_condition(element), MemberGroup::owned_b, 1, 0},
      {"satisfied viewpoint", member_ranges::satisfied_viewpoint(element), MemberGroup::owned_c, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.range.element, &element) << c.name;
    EXPECT_EQ(c.range.selector, member_selector(c.group, c.inheritance)) << c.name;
    EXPECT_EQ(c.range.skip, c.skip) << c.name;
  }
}

// The body of a loop is owned through its slot; an action of another kind in the slot is no body.
TEST_F(ScalarPropertiesTest, BodyActionSlot) {
  auto& loop = doc->create<WhileLoopActionUsage>();
  EXPECT_EQ(body_action(loop), nullptr);
  EXPECT_FALSE(body_action_member(static_cast<const LoopActionUsage&>(loop)).has_value());

  auto added = body_action_member(loop).add_member_element();
  EXPECT_EQ(added.relationship_type, Types::ParameterMembership);
  EXPECT_EQ(loop.body_action_member(), added.relationship.get());
  EXPECT_EQ(body_action(loop), added.element.get());
  EXPECT_EQ(added.element->parent_element(), added.relationship.get());
  EXPECT_EQ(added.relationship->parent_element(), &loop);

  auto& state = doc->create<StateUsage>();
  body_action_member(loop).set_member_element(state);
  EXPECT_EQ(body_action(loop), &state);

  // A slot whose target is not an action usage holds no body action.
  auto& expression = doc->create<Expression>();
  ExpressionParameterAccessor<true>{&loop, loop.body_action_slot()}.set_member_element(expression);
  EXPECT_EQ(body_action(loop), nullptr);
  body_action_member(loop).remove_member_element();
  EXPECT_EQ(loop.body_action_member(), nullptr);
}

// The referenced element of a metadata access expression is referenced, of any kind, not owned.
TEST_F(ScalarPropertiesTest, ReferencedElementSlot) {
  auto& access = doc->create<MetadataAccessExpression>();
  EXPECT_EQ(referenced_element(access), nullptr);
  auto& comment = add_new_member<Comment>(pkg);
  auto record = referenced_element_member(access).set_member_element(comment);
  EXPECT_EQ(record.relationship_type, Types::Membership);
  EXPECT_EQ(referenced_element(access), &comment);
  EXPECT_EQ(access.referenced_element_member(), record.relationship.get());
  EXPECT_NE(comment.parent_element(), record.relationship.get());
  referenced_element_member(access).remove_member_element();
  EXPECT_EQ(referenced_element(access), nullptr);
  EXPECT_TRUE(comment.is_alive());
}

// A heritage range keeps the supertypes of the kinds asked for, in walk order, supertypes of those
// included; an element that is not a type has none.
TEST_F(ScalarPropertiesTest, HeritageRangeKeepsSuitableSupertypes) {
  auto& base_definition = add_new_member<ActionDefinition>(pkg);
  auto& definition = add_new_member<ActionDefinition>(pkg);
  auto& behavior = add_new_member<Behavior>(pkg);
  auto& other = add_new_member<PartDefinition>(pkg);
  auto& general_usage = add_new_member<ActionUsage>(pkg);
  auto& usage = add_new_member<ActionUsage>(pkg);
  relate(usage, other, Types::FeatureTyping);
  relate(usage, general_usage, Types::Subsetting);
  relate(general_usage, behavior, Types::FeatureTyping);
  relate(usage, definition, Types::FeatureTyping);
  relate(definition, base_definition, Types::Subclassification);

  std::vector<Type*> seen;
  visit_heritage_range(heritage_ranges::action_definition(usage), {Types::ActionDefinition, Types::Behavior},
                       [&](TypedRefOfType t) {
                         seen.push_back(t.type);
                         return VisitAction::Continue;
                       });
  EXPECT_EQ(seen, (std::vector<Type*>{&behavior, &definition, &base_definition}));

  std::size_t definitions = 0;
  const auto count_definitions = [&definitions](TypedRefOfType) {
    ++definitions;
    return VisitAction::Continue;
  };
  visit_heritage_range(heritage_ranges::action_definition(usage), {Types::ActionDefinition},
                       count_definitions);
  EXPECT_EQ(definitions, 2u);

  auto first = first_in_heritage_range(heritage_ranges::action_definition(usage), {Types::ActionDefinition});
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->type, &definition);
  EXPECT_EQ(first->kind, Types::ActionDefinition);
  EXPECT_FALSE(first_in_heritage_range(heritage_ranges::part_definition(usage), {Types::Function}));

  auto& comment = add_new_member<Comment>(pkg);
  EXPECT_FALSE(first_in_heritage_range(HeritageRangeRef{&comment, 1}, {Types::Element}));
}

}  // namespace
}  // namespace norvex::sysml
