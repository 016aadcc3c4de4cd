#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::new_document;

using VisitorTest = testing::ModelTest;

// Records every child the typed visit yields, stopping at a given child when asked.
std::vector<Element*> children_of(const Element& element, const Element* stop_at = nullptr) {
  std::vector<Element*> out;
  auto record = [&](const TypedRef<Element>& child) {
    out.push_back(child.element);
    return child.element == stop_at ? VisitAction::Stop : VisitAction::Continue;
  };
  auto visitor = wrap_visitor<Element>(record);
  element.do_visit(static_cast<AstNodeVisitor<Element>&>(visitor));
  return out;
}

// A children visitor over visit_owned_c that records the groups' elements.
struct Recorder final : ChildrenVisitor {
  std::vector<Element*> seen;
  const Element* stop_at = nullptr;
  VisitAction take(Element* e) {
    seen.push_back(e);
    return e == stop_at ? VisitAction::Stop : VisitAction::Continue;
  }
  VisitAction visit(std::span<Element* const> elements) override {
    for (Element* e : elements)
      if (take(e) == VisitAction::Stop) return VisitAction::Stop;
    return VisitAction::Continue;
  }
  VisitAction visit(const NodeRefVector<Element>& vector) override { return visit(vector.elements()); }
  VisitAction visit(const GenericRelatedElements& related) override { return visit(related.relationships()); }
};

TEST_F(VisitorTest, ElementWithoutChildren) {
  auto doc = new_document();
  EXPECT_TRUE(children_of(doc->create<Feature>()).empty());
  EXPECT_TRUE(children_of(doc->create<Comment>()).empty());
}

TEST_F(VisitorTest, TypeOrder) {
  auto doc = new_document();
  auto& type = doc->create<Type>();
  auto& prefix = doc->create<OwningMembership>();
  type.prefixes().push_back(prefix, doc->create<MetadataUsage>());
  auto& multiplicity = doc->create<OwningMembership>();
  type.set_declared_multiplicity_member(&multiplicity);
  RelatedElementsAdapter<Type::HeritageContainer> heritage{type, type.heritage_container()};
  RelatedElementsAdapter<Type::TypeRelationshipsContainer> relationships{type,
                                                                         type.type_relationships_container()};
  auto* specialization = heritage.push_back(doc->create<Type>(), Types::Specialization).relationship;
  auto* disjoining = relationships.push_back(doc->create<Type>(), Types::Disjoining).relationship;
  auto& body = add_new_member<Feature>(type, Types::FeatureMembership);
  Element* body_membership = body.parent_element();
  EXPECT_EQ(children_of(type),
            (std::vector<Element*>{&prefix, &multiplicity, specialization, disjoining, body_membership}));
  EXPECT_EQ(children_of(type, specialization),
            (std::vector<Element*>{&prefix, &multiplicity, specialization}));
  EXPECT_EQ(children_of(type, &prefix), (std::vector<Element*>{&prefix}));
}

TEST_F(VisitorTest, FeatureOrder) {
  auto doc = new_document();
  auto& feature = doc->create<Feature>();
  auto& cross = doc->create<OwningMembership>();
  auto& value = doc->create<FeatureValue>();
  auto& multiplicity = doc->create<OwningMembership>();
  feature.set_cross_feature_member(&cross);
  feature.set_feature_value_member(&value);
  feature.set_declared_multiplicity_member(&multiplicity);
  RelatedElementsAdapter<Type::HeritageContainer> heritage{feature, feature.heritage_container()};
  auto* typing = heritage.push_back(doc->create<Type>(), Types::FeatureTyping).relationship;
  EXPECT_EQ(children_of(feature), (std::vector<Element*>{&cross, &multiplicity, typing, &value}));
  feature.set_flag_byte(6, flags::end_through_membership);
  EXPECT_EQ(children_of(feature), (std::vector<Element*>{&cross, typing, &multiplicity, &value}));
}

TEST_F(VisitorTest, MembershipsYieldTheirOwnedMemberFirst) {
  auto doc = new_document();
  auto& owned = doc->create<Namespace>();
  Membership& owning = add_member(*doc->root(), owned);
  Membership& plain = add_member(*doc->root(), doc->create<Namespace>(), Types::Membership);
  auto& annotation = doc->create<Annotation>();
  owning.owned_relationships_list().push_back(annotation, doc->memory_resource());
  plain.owned_relationships_list().push_back(annotation, doc->memory_resource());
  EXPECT_EQ(children_of(owning), (std::vector<Element*>{&owned, &annotation}));
  EXPECT_EQ(children_of(plain), (std::vector<Element*>{&annotation}));
}

TEST_F(VisitorTest, RelationshipEnds) {
  auto doc = new_document();
  auto& subsetting = doc->create<Subsetting>();
  add_member(*doc->root(), subsetting);
  auto& source = doc->create<Feature>();
  auto& target = doc->create<Feature>();
  subsetting.set_owned(subsetting.source_end(), source);
  subsetting.try_set(subsetting.target_end(), target);
  EXPECT_EQ(children_of(subsetting), (std::vector<Element*>{&source}));
  subsetting.set_owned(subsetting.target_end(), doc->create<Feature>());
  EXPECT_EQ(children_of(subsetting).size(), 2u);

  auto& unioning = doc->create<Unioning>();
  unioning.set_related_element(doc->create<Type>(), RelatedElementOptions::referencing());
  EXPECT_TRUE(children_of(unioning).empty());

  auto& annotation = doc->create<Annotation>();
  auto& comment = doc->create<Comment>();
  annotation.set_owned_annotating_element(comment);
  EXPECT_EQ(children_of(annotation), (std::vector<Element*>{&comment}));
}

TEST_F(VisitorTest, DedicatedMemberSlots) {
  auto doc = new_document();
  auto& accept = doc->create<AcceptActionUsage>();
  auto& payload = doc->create<ParameterMembership>();
  auto& receiver = doc->create<ParameterMembership>();
  accept.set_payload_member(&payload);
  accept.set_receiver_member(&receiver);
  auto& body = add_new_member<Feature>(accept, Types::FeatureMembership);
  Recorder all;
  accept.visit_owned_c(all);
  EXPECT_EQ(all.seen, (std::vector<Element*>{&payload, &receiver, body.parent_element()}));
  Recorder stopping;
  stopping.stop_at = &payload;
  EXPECT_EQ(accept.visit_owned_c(stopping), VisitAction::Stop);
  EXPECT_EQ(stopping.seen, (std::vector<Element*>{&payload}));

  auto& calculation = doc->create<CalculationDefinition>();
  auto& result = doc->create<ResultExpressionMembership>();
  calculation.set_result_expression_member(&result);
  auto& step = add_new_member<Feature>(calculation, Types::FeatureMembership);
  Recorder calc;
  calculation.visit_owned_c(calc);
  EXPECT_EQ(calc.seen, (std::vector<Element*>{step.parent_element(), &result}));
  Recorder stop_in_body;
  stop_in_body.stop_at = step.parent_element();
  calculation.visit_owned_c(stop_in_body);
  EXPECT_EQ(stop_in_body.seen, (std::vector<Element*>{step.parent_element()}));

  auto& assignment = doc->create<AssignmentActionUsage>();
  auto& t = doc->create<ParameterMembership>();
  auto& r = doc->create<Membership>();
  auto& v = doc->create<ParameterMembership>();
  assignment.set_target_member(&t);
  assignment.set_referent_member(&r);
  assignment.set_value_member(&v);
  Recorder assign;
  assignment.visit_owned_c(assign);
  EXPECT_EQ(assign.seen, (std::vector<Element*>{&t, &r, &v}));
  doc->release_element(assignment);
  EXPECT_EQ(assignment.target_member(), nullptr);
  EXPECT_EQ(assignment.value_member(), nullptr);
}

// A parameter membership owning a ReferenceUsage, optionally with a feature value owning `value`.
ParameterMembership& parameter(SysMLDocument& doc, Element* value) {
  auto& membership = doc.create<ParameterMembership>();
  auto& usage = doc.create<ReferenceUsage>();
  membership.set_related_element(usage, RelatedElementOptions::owning());
  if (value != nullptr) {
    auto& feature_value = doc.create<FeatureValue>();
    feature_value.set_related_element(*value, RelatedElementOptions::owning());
    usage.set_feature_value_member(&feature_value);
  }
  return membership;
}

TEST_F(VisitorTest, ParametersAndArgumentsOfDedicatedSlots) {
  auto doc = new_document();
  auto& accept = doc->create<AcceptActionUsage>();
  EXPECT_EQ(accept.payload_parameter(), nullptr);
  EXPECT_EQ(accept.payload_argument(), nullptr);

  auto& bare = parameter(*doc, nullptr);
  accept.set_payload_member(&bare);
  EXPECT_EQ(accept.payload_parameter(), bare.member_element());
  EXPECT_EQ(accept.payload_argument(), nullptr);

  auto& expression = doc->create<Expression>();
  auto& with_value = parameter(*doc, &expression);
  accept.set_receiver_member(&with_value);
  EXPECT_EQ(accept.receiver_argument(), &expression);

  auto& attribute_member = doc->create<ParameterMembership>();
  attribute_member.set_related_element(doc->create<AttributeUsage>(), RelatedElementOptions::owning());
  accept.set_payload_member(&attribute_member);
  EXPECT_EQ(accept.payload_parameter(), nullptr);
  EXPECT_EQ(accept.payload_argument(), nullptr);

  auto& assignment = doc->create<AssignmentActionUsage>();
  auto& referent = doc->create<Membership>();
  auto& feature = doc->create<Feature>();
  referent.set_related_element(feature, RelatedElementOptions::referencing());
  assignment.set_referent_member(&referent);
  EXPECT_EQ(assignment.referent(), &feature);
  auto& not_a_feature = doc->create<Membership>();
  not_a_feature.set_related_element(doc->create<Namespace>(), RelatedElementOptions::referencing());
  assignment.set_referent_member(&not_a_feature);
  EXPECT_EQ(assignment.referent(), nullptr);
  auto& literal = doc->create<LiteralInteger>();
  assignment.set_value_member(&parameter(*doc, &literal));
  EXPECT_EQ(assignment.value_expression(), &literal);
  EXPECT_NE(assignment.value_parameter(), nullptr);
  EXPECT_EQ(assignment.target_argument(), nullptr);
}

TEST_F(VisitorTest, ConnectorEndsComeBeforeTheBody) {
  auto doc = new_document();
  auto& connector = doc->create<ConnectionUsage>();
  RelatedElementsAdapter<ConnectorAsUsage::EndsContainer> ends{connector, connector.ends()};
  auto end = ends.push_back(doc->create<Feature>(), Types::EndFeatureMembership);
  auto& body = add_new_member<Feature>(connector, Types::FeatureMembership);
  Recorder recorder;
  connector.visit_owned_c(recorder);
  EXPECT_EQ(recorder.seen, (std::vector<Element*>{end.relationship, body.parent_element()}));
}

TEST_F(VisitorTest, AStoppedVisitorRunsNothing) {
  auto doc = new_document();
  add_new_member<Namespace>(*doc->root());
  int calls = 0;
  auto count = [&](const TypedRef<Element>&) { ++calls; };
  auto visitor = wrap_visitor<Element>(count);
  visitor.action = VisitAction::Stop;
  EXPECT_EQ(doc->root()->do_visit(static_cast<AstNodeVisitor<Element>&>(visitor)), VisitAction::Stop);
  EXPECT_EQ(calls, 0);
}

TEST_F(VisitorTest, UntypedVisitsSeeTheSameChildren) {
  auto doc = new_document();
  auto& a = add_new_member<Namespace>(*doc->root());
  auto& b = add_new_member<Namespace>(*doc->root());
  struct Nodes final : AstNodeVisitor<BasicAstNode> {
    std::vector<BasicAstNode*> seen;
    std::vector<std::uint8_t> types;
    VisitAction visit(std::span<BasicAstNode* const> nodes) override {
      seen.insert(seen.end(), nodes.begin(), nodes.end());
      return VisitAction::Continue;
    }
    VisitAction visit_typed(std::span<const std::uint8_t> ids,
                            std::span<BasicAstNode* const> nodes) override {
      types.insert(types.end(), ids.begin(), ids.end());
      return visit(nodes);
    }
  } nodes;
  static_cast<const BasicAstNode&>(*doc->root()).do_visit(nodes);
  EXPECT_EQ(nodes.seen, (std::vector<BasicAstNode*>{a.parent_element(), b.parent_element()}));
  EXPECT_EQ(nodes.types, (std::vector<std::uint8_t>{4, 4}));
}

// An untyped visitor that stops on the first range is not called again, and no range it sees is empty.
TEST_F(VisitorTest, UntypedVisitsStopAfterTheFirstRangeAndSkipEmptyOnes) {
  auto doc = new_document();
  auto& type = doc->create<Type>();
  type.prefixes().push_back(doc->create<OwningMembership>(), doc->create<MetadataUsage>());
  RelatedElementsAdapter<Type::HeritageContainer> heritage{type, type.heritage_container()};
  heritage.push_back(doc->create<Type>(), Types::Specialization);
  add_new_member<Feature>(type, Types::FeatureMembership);
  struct Ranges final : AstNodeVisitor<BasicAstNode> {
    std::vector<std::size_t> sizes;
    VisitAction answer = VisitAction::Continue;
    VisitAction visit(std::span<BasicAstNode* const> nodes) override {
      sizes.push_back(nodes.size());
      return answer;
    }
    VisitAction visit_typed(std::span<const std::uint8_t>, std::span<BasicAstNode* const> nodes) override {
      return visit(nodes);
    }
  };
  Ranges all;
  EXPECT_EQ(static_cast<const BasicAstNode&>(type).do_visit(all), VisitAction::Continue);
  ASSERT_GE(all.sizes.size(), 3u);
  for (std::size_t size : all.sizes) EXPECT_GT(size, 0u);

  Ranges first;
  first.answer = VisitAction::Stop;
  EXPECT_EQ(static_cast<const BasicAstNode&>(type).do_visit(first), VisitAction::Stop);
  EXPECT_EQ(first.sizes.size(), 1u);
  EXPECT_EQ(first.action, VisitAction::Stop);
}

TEST_F(VisitorTest, ShippedCallables) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  add_new_member<Namespace>(root);
  add_new_member<Feature>(root, Types::FeatureMembership);
  add_new_member<Namespace>(root, Types::Membership);

  std::size_t count = 0;
  detail::Counter counter{count};
  auto counting = wrap_visitor<Element>(counter);
  root.do_visit(static_cast<AstNodeVisitor<Element>&>(counting));
  EXPECT_EQ(count, 3u);

  std::size_t owning = 0;
  detail::Counter owning_counter{owning};
  auto only_owning = wrap_visitor<OwningMembership>(owning_counter);
  root.do_visit(static_cast<AstNodeVisitor<Element>&>(only_owning));
  EXPECT_EQ(owning, 2u);

  std::optional<TypedRef<Element>> first;
  detail::First<TypedRef<Element>> take_first{first};
  auto first_visitor = wrap_visitor<Element>(take_first);
  EXPECT_EQ(root.do_visit(static_cast<AstNodeVisitor<Element>&>(first_visitor)), VisitAction::Stop);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->element, root.children().relationships()[0]);

  std::size_t index = 2;
  std::optional<TypedRef<Element>> third;
  detail::At<TypedRef<Element>> take_at{index, third};
  auto at_visitor = wrap_visitor<Element>(take_at);
  root.do_visit(static_cast<AstNodeVisitor<Element>&>(at_visitor));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->type, Types::Membership);

  std::vector<TypedRef<Element>> all;
  detail::OutputAppender<std::back_insert_iterator<std::vector<TypedRef<Element>>>> append{
      std::back_inserter(all)};
  auto append_visitor = wrap_visitor<Element>(append);
  root.do_visit(static_cast<AstNodeVisitor<Element>&>(append_visitor));
  EXPECT_EQ(all.size(), 3u);
}

// The elements a relationship walk over a namespace's children yields with the given settings.
std::vector<Element*> related_of(const Namespace& ns, std::uint8_t min_visibility, bool include_implied) {
  std::vector<Element*> out;
  auto collect = [&](const RelatedElement<Relationship, Element>& value) { out.push_back(value.element); };
  auto visitor = wrap_related_visitor<Relationship, Element>(collect, include_implied);
  visitor.min_visibility = min_visibility;
  ns.visit_all_owned(visitor);
  return out;
}

TEST_F(VisitorTest, RelationshipWalksFilterByVisibilityAndImplied) {
  auto doc = new_document();
  Namespace& root = *doc->root();
  auto& hidden = add_new_member<Namespace>(root);
  auto& shielded = add_new_member<Namespace>(root);
  auto& open = add_new_member<Namespace>(root);
  auto& unset = add_new_member<Namespace>(root);
  auto& implied = add_new_member<Namespace>(root);
  static_cast<Relationship*>(hidden.parent_element())->set_visibility(VisibilityKind::Private);
  static_cast<Relationship*>(shielded.parent_element())->set_visibility(VisibilityKind::Protected);
  static_cast<Relationship*>(open.parent_element())->set_visibility(VisibilityKind::Public);
  static_cast<Relationship*>(implied.parent_element())->set_implied(true);
  const std::tuple<std::uint8_t, bool, std::vector<Element*>> cases[] = {
      {0, true, {&hidden, &shielded, &open, &unset, &implied}},
      {1, true, {&shielded, &open, &unset, &implied}},
      {2, true, {&open, &unset, &implied}},
      {0, false, {&hidden, &shielded, &open, &unset}},
  };
  for (const auto& [visibility, include_implied, expected] : cases)
    EXPECT_EQ(related_of(root, visibility, include_implied), expected) << int(visibility) << include_implied;
}

TEST_F(VisitorTest, RelationshipWalksYieldTheRelatedEnd) {
  auto doc = new_document();
  auto& membership = doc->create<OwningMembership>();
  auto& member = doc->create<Feature>();
  membership.set_related_element(member, RelatedElementOptions::owning());
  auto& annotation = doc->create<Annotation>();
  auto& comment = doc->create<Comment>();
  annotation.set_owned_annotating_element(comment);
  auto& empty_feature_membership = doc->create<FeatureMembership>();
  auto& other_feature_membership = doc->create<FeatureMembership>();
  other_feature_membership.set_related_element(doc->create<PartUsage>(), RelatedElementOptions::owning());

  std::vector<std::pair<Types, Element*>> seen;
  auto collect = [&](const RelatedElement<Relationship, Element>& value) {
    seen.emplace_back(value.relationship_type, value.element);
  };
  auto visitor = wrap_related_visitor<Relationship, Element>(collect);
  Element* const relationships[] = {&membership, &annotation, &empty_feature_membership,
                                    &other_feature_membership};
  visitor.visit(std::span<Element* const>{relationships});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (std::pair<Types, Element*>{Types::OwningMembership, &member}));
  EXPECT_EQ(seen[1], (std::pair<Types, Element*>{Types::Annotation, &comment}));
  EXPECT_EQ(seen[2].first, Types::FeatureMembership);

  seen.clear();
  auto without_annotations =
      wrap_related_visitor<Relationship, Element>(collect, true, filters::NotAnnotation{});
  without_annotations.visit(std::span<Element* const>{relationships});
  EXPECT_EQ(seen.size(), 2u);

  std::vector<Usage*> usages;
  auto collect_usages = [&](const RelatedElement<Relationship, Usage>& value) {
    usages.push_back(value.element);
  };
  auto only_usages = wrap_related_visitor<Relationship, Usage>(collect_usages);
  only_usages.visit(std::span<Element* const>{relationships});
  ASSERT_EQ(usages.size(), 1u);
  EXPECT_EQ(usages[0]->type_id(), Types::PartUsage);
}

}  // namespace
}  // namespace norvex::sysml
