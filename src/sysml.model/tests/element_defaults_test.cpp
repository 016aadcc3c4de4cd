#include <gtest/gtest.h>

#include <string>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/types/flag_layout.hpp"
#include "sysml.model/types/model_level_evaluable.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {
namespace {

using testing::add_member;
using testing::add_new_member;
using testing::new_document;

using ElementDefaultsTest = testing::ModelTest;

TEST_F(ElementDefaultsTest, ModelLevelEvaluableOfExpressions) {
  struct Case {
    Types type;
    bool initial;
    bool fixed;
  };
  const Case cases[]{
      {Types::LiteralString, true, true},
      {Types::LiteralRational, true, true},
      {Types::LiteralInteger, true, true},
      {Types::LiteralBoolean, true, true},
      {Types::LiteralInfinity, true, true},
      {Types::NullExpression, true, true},
      {Types::MetadataAccessExpression, true, true},
      {Types::FeatureReferenceExpression, false, false},
      {Types::InvocationExpression, false, false},
      {Types::ConstructorExpression, false, false},
      {Types::OperatorExpression, false, false},
      {Types::SelectExpression, false, false},
      {Types::CollectExpression, false, false},
      {Types::FeatureChainExpression, false, false},
      {Types::Expression, false, false},
      {Types::BooleanExpression, false, false},
      {Types::Invariant, false, false},
      {Types::TriggerInvocationExpression, false, false},
      {Types::IndexExpression, false, false},
  };
  auto doc = new_document();
  for (const auto& c : cases) {
    auto& expression = static_cast<Expression&>(doc->construct(c.type));
    EXPECT_EQ(expression.is_model_level_evaluable(), c.initial) << type_name(c.type);
    expression.set_is_model_level_evaluable(!c.initial);
    EXPECT_EQ(expression.is_model_level_evaluable(), c.fixed ? c.initial : !c.initial) << type_name(c.type);
    EXPECT_EQ(expression.result_expression_member(), nullptr);
    EXPECT_FALSE(expression.cached_result_type());
  }
}

TEST_F(ElementDefaultsTest, ConstraintAndCalculationUsagesAreFixedFalse) {
  const Types types[]{Types::ConstraintUsage,       Types::RequirementUsage,
                      Types::ConcernUsage,          Types::ViewpointUsage,
                      Types::AssertConstraintUsage, Types::SatisfyRequirementUsage,
                      Types::CalculationUsage,      Types::CaseUsage,
                      Types::AnalysisCaseUsage,     Types::VerificationCaseUsage,
                      Types::UseCaseUsage,          Types::IncludeUseCaseUsage};
  auto doc = new_document();
  for (Types type : types) {
    Element& usage = doc->construct(type);
    EXPECT_FALSE(model_level_evaluable(usage)) << type_name(type);
    set_model_level_evaluable(usage, true);
    EXPECT_FALSE(model_level_evaluable(usage)) << type_name(type);
  }
  auto& constraint = doc->create<ConstraintUsage>();
  constraint.set_is_model_level_evaluable(true);
  EXPECT_FALSE(constraint.is_model_level_evaluable());
  auto& calculation = doc->create<CalculationUsage>();
  calculation.set_is_model_level_evaluable(true);
  EXPECT_FALSE(calculation.is_model_level_evaluable());
  EXPECT_EQ(doc->create<PartUsage>().flag_byte(6) & flags::model_level_evaluable_fixed, 0);
}

TEST_F(ElementDefaultsTest, UsagesAreBornComposite) {
  auto doc = new_document();
  for (std::size_t i = 0; i < metaclass_count; ++i) {
    auto type = static_cast<Types>(i);
    if (is_abstract_metaclass(type) || !is_subtype_of(type, Types::Feature)) continue;
    auto& feature = static_cast<Feature&>(doc->construct(type));
    EXPECT_EQ(feature.is_composite_explicitly(), is_subtype_of(type, Types::Usage)) << type_name(type);
  }
  // The reference-like usages carry the bit too; their property reads false all the same.
  auto& reference = doc->create<ReferenceUsage>();
  EXPECT_TRUE(reference.is_composite_explicitly());
  EXPECT_FALSE(reference.is_composite());
  // A released and revived usage is composite again.
  auto& part = doc->create<PartUsage>();
  doc->release_element(part);
  doc->vreuse(part);
  EXPECT_TRUE(part.is_composite_explicitly());
}

TEST_F(ElementDefaultsTest, OperatorsOfOperatorExpressions) {
  struct Case {
    Types type;
    Operator initial;
    bool settable;
  };
  const Case cases[]{
      {Types::OperatorExpression, Operator::Plus, true},
      {Types::SelectExpression, Operator::Select, false},
      {Types::CollectExpression, Operator::Collect, false},
      {Types::FeatureChainExpression, Operator::Dot, false},
      {Types::IndexExpression, Operator::Index, false},
  };
  auto doc = new_document();
  for (const auto& c : cases) {
    auto& expression = static_cast<OperatorExpression&>(doc->construct(c.type));
    const std::uint8_t high_bits = expression.flag_byte(4) & 0xC0;
    EXPECT_EQ(expression.operator_kind(), c.initial) << type_name(c.type);
    EXPECT_EQ(expression.set_operator_kind(Operator::Not), c.settable) << type_name(c.type);
    EXPECT_EQ(expression.operator_kind(), c.settable ? Operator::Not : c.initial) << type_name(c.type);
    EXPECT_EQ(expression.flag_byte(4) & 0xC0, high_bits) << type_name(c.type);
    EXPECT_EQ(expression.stored_instantiated_type(), nullptr);
  }
}

TEST_F(ElementDefaultsTest, LiteralValuesStartEmpty) {
  auto doc = new_document();
  EXPECT_EQ(doc->create<LiteralString>().value(), "");
  EXPECT_EQ(doc->create<LiteralRational>().value(), 0.0);
  EXPECT_EQ(doc->create<LiteralInteger>().value(), 0u);
  EXPECT_FALSE(doc->create<LiteralBoolean>().value());
  EXPECT_EQ(doc->create<MetadataAccessExpression>().referenced_element_member(), nullptr);
}

TEST_F(ElementDefaultsTest, LongStringLiteralsTakeTheirTextFromTheDocument) {
  auto doc = new_document();
  auto& literal = doc->create<LiteralString>();
  EXPECT_EQ(literal.value_storage().get_allocator().resource(), doc->memory_resource());
  literal.set_value(std::string(16, 'x'));
  EXPECT_EQ(literal.value(), std::string(16, 'x'));
  // A released literal keeps its text; the slot's next element starts empty.
  doc->release_element(literal);
  EXPECT_EQ(literal.value(), std::string(16, 'x'));
  auto& next = doc->create<LiteralString>();
  EXPECT_EQ(&next, &literal);
  EXPECT_EQ(next.value(), "");
}

TEST_F(ElementDefaultsTest, CommentsAndTextualRepresentations) {
  const StringID plaintext{"plaintext"};
  new_document()->create<TextualRepresentation>();  // interns the process's own handle first
  const auto handles = plaintext.entry()->handles.load();
  {
    auto doc = new_document();
    auto& comment = doc->create<Comment>();
    EXPECT_EQ(comment.body(), "");
    EXPECT_EQ(comment.locale(), std::nullopt);
    comment.set_locale("en_US");
    EXPECT_EQ(comment.locale(), "en_US");
    comment.set_locale(std::nullopt);
    EXPECT_EQ(comment.locale(), std::nullopt);
    auto& documentation = doc->create<Documentation>();
    EXPECT_EQ(documentation.locale(), std::nullopt);

    auto& a = doc->create<TextualRepresentation>();
    auto& b = doc->create<TextualRepresentation>();
    EXPECT_EQ(a.language(), plaintext);
    EXPECT_EQ(b.language(), plaintext);
    EXPECT_EQ(b.body(), "");
    EXPECT_EQ(plaintext.entry()->handles.load(), handles + 2);
    b.set_language(StringID("alf"));
    EXPECT_EQ(plaintext.entry()->handles.load(), handles + 1);
  }
  EXPECT_EQ(plaintext.entry()->handles.load(), handles);
}

TEST_F(ElementDefaultsTest, MultiplicityRangeBounds) {
  auto doc = new_document();
  auto& range = doc->create<MultiplicityRange>();
  EXPECT_FALSE(range.has_cached_bounds());
  EXPECT_EQ(range.cached_upper_bound(), std::nullopt);
  EXPECT_EQ(range.bounds_expression_member(), nullptr);
  range.set_cached_bounds(1, 4);
  EXPECT_EQ(range.cached_lower_bound(), 1);
  EXPECT_EQ(range.cached_upper_bound(), 4);
  range.set_cached_bounds(0, MultiplicityRange::infinity);
  EXPECT_TRUE(range.has_cached_bounds());
  EXPECT_EQ(range.cached_upper_bound(), std::nullopt);
}

TEST_F(ElementDefaultsTest, HeaderFlagsOfNewElements) {
  auto doc = new_document();
  struct Case {
    Types type;
    std::size_t byte;
    std::uint8_t mask;
    std::uint8_t value;
  };
  const Case cases[]{
      {Types::FlowEnd, 6, 0x03, 0x02},  // isEnd through the second end bit
      {Types::PayloadFeature, 6, 0x03, 0x00},
      {Types::Feature, 6, 0x03, 0x00},
      {Types::EnumerationDefinition, 2, flags::variation, flags::variation},
      {Types::AttributeDefinition, 2, flags::variation, 0},
      {Types::PartUsage, 2, flags::variation, 0},
      {Types::NamespaceExpose, 1, 0x70, 0x30},  // isImportAll, visibility protected
      {Types::MembershipExpose, 1, 0x70, 0x30},
      {Types::NamespaceImport, 1, 0x78, 0x60},  // neither all nor recursive, visibility not written
      {Types::MembershipImport, 1, 0x78, 0x60},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doc->construct(c.type).flag_byte(c.byte) & c.mask, c.value) << type_name(c.type);
  }
  auto& expose = static_cast<Relationship&>(doc->construct(Types::NamespaceExpose));
  EXPECT_EQ(expose.visibility(), VisibilityKind::Protected);
  expose.set_visibility(VisibilityKind::Public);
  EXPECT_EQ(expose.visibility(), VisibilityKind::Protected);
}

TEST_F(ElementDefaultsTest, ReusedSlotsStartWithEmptyMemberSlots) {
  auto doc = new_document();
  auto& transition = doc->create<TransitionUsage>();
  for (auto setter :
       {&TransitionUsage::set_source_member, &TransitionUsage::set_transition_link_source_member,
        &TransitionUsage::set_payload_member, &TransitionUsage::set_trigger_action_member,
        &TransitionUsage::set_guard_expression_member, &TransitionUsage::set_effect_action_member,
        &TransitionUsage::set_succession_member, &TransitionUsage::set_transition_link_member})
    (transition.*setter)(&doc->create<ParameterMembership>());
  auto& loop = doc->create<ForLoopActionUsage>();
  loop.set_body_action_member(&doc->create<ParameterMembership>());
  loop.set_loop_variable_member(&doc->create<FeatureMembership>());
  loop.set_seq_member(&doc->create<ParameterMembership>());
  auto& satisfy = doc->create<SatisfyRequirementUsage>();
  satisfy.set_satisfaction_subject_member(&doc->create<ParameterMembership>());
  auto& flow = doc->create<FlowUsage>();
  flow.set_payload_feature_member(&doc->create<OwningMembership>());

  doc->release_element(transition);
  doc->release_element(loop);
  doc->release_element(satisfy);
  doc->release_element(flow);
  EXPECT_EQ(transition.succession_member(), nullptr);

  auto& t2 = doc->create<TransitionUsage>();
  ASSERT_EQ(&t2, &transition);
  for (auto getter : {&TransitionUsage::source_member, &TransitionUsage::transition_link_source_member,
                      &TransitionUsage::payload_member, &TransitionUsage::trigger_action_member,
                      &TransitionUsage::guard_expression_member, &TransitionUsage::effect_action_member,
                      &TransitionUsage::succession_member, &TransitionUsage::transition_link_member})
    EXPECT_EQ((t2.*getter)(), nullptr);
  auto& l2 = doc->create<ForLoopActionUsage>();
  EXPECT_EQ(l2.body_action_member(), nullptr);
  EXPECT_EQ(l2.loop_variable_member(), nullptr);
  EXPECT_EQ(l2.seq_member(), nullptr);
  EXPECT_EQ(doc->create<SatisfyRequirementUsage>().satisfaction_subject_member(), nullptr);
  EXPECT_EQ(doc->create<FlowUsage>().payload_feature_member(), nullptr);
}

TEST_F(ElementDefaultsTest, ReleaseEmptiesEveryMemberSlot) {
  auto doc = new_document();
  auto slot = [&] { return &doc->create<OwningMembership>(); };
  auto& function = doc->create<Function>();
  function.set_result_expression_member(slot());
  auto& flow = doc->create<Flow>();
  flow.set_payload_feature_member(slot());
  auto& range = doc->create<MultiplicityRange>();
  range.set_bounds_expression_member(slot());
  range.set_cached_bounds(1, 2);
  auto& access = doc->create<MetadataAccessExpression>();
  access.set_referenced_element_member(slot());
  access.set_result_expression_member(slot());
  auto& send = doc->create<SendActionUsage>();
  send.set_payload_member(slot());
  send.set_sender_member(slot());
  send.set_receiver_member(slot());
  auto& terminate = doc->create<TerminateActionUsage>();
  terminate.set_terminated_occurrence_member(slot());
  auto& loop = doc->create<WhileLoopActionUsage>();
  loop.set_while_argument_member(slot());
  loop.set_until_argument_member(slot());
  auto& choice = doc->create<IfActionUsage>();
  choice.set_then_action_member(slot());
  choice.set_else_action_member(slot());
  auto& metadata = doc->create<MetadataUsage>();
  metadata.annotations().push_back(doc->create<Annotation>(), doc->create<Package>(),
                                   GenericRelatedElements::allocator_type(doc->memory_resource()));

  for (Element* e : std::initializer_list<Element*>{&function, &flow, &range, &access, &send, &terminate,
                                                    &loop, &choice, &metadata})
    doc->release_element(*e);
  EXPECT_EQ(function.result_expression_member(), nullptr);
  EXPECT_EQ(flow.payload_feature_member(), nullptr);
  EXPECT_EQ(range.bounds_expression_member(), nullptr);
  EXPECT_FALSE(range.has_cached_bounds());
  EXPECT_EQ(access.referenced_element_member(), nullptr);
  EXPECT_EQ(access.result_expression_member(), nullptr);
  EXPECT_EQ(send.payload_member(), nullptr);
  EXPECT_EQ(send.sender_member(), nullptr);
  EXPECT_EQ(send.receiver_member(), nullptr);
  EXPECT_EQ(terminate.terminated_occurrence_member(), nullptr);
  EXPECT_EQ(loop.while_argument_member(), nullptr);
  EXPECT_EQ(loop.until_argument_member(), nullptr);
  EXPECT_EQ(choice.then_action_member(), nullptr);
  EXPECT_EQ(choice.else_action_member(), nullptr);
  EXPECT_EQ(metadata.annotations().size(), 0u);
}

TEST_F(ElementDefaultsTest, SlotsAreVisitedWithTheOwnedElements) {
  auto doc = new_document();
  auto& action = doc->create<IfActionUsage>();
  auto& condition = doc->create<ParameterMembership>();
  action.set_if_argument_member(&condition);
  std::vector<const Element*> seen;
  struct Collect final : ChildrenVisitor {
    std::vector<const Element*>& out;
    explicit Collect(std::vector<const Element*>& o) : out{o} {}
    VisitAction visit(std::span<Element* const> elements) override {
      out.insert(out.end(), elements.begin(), elements.end());
      return this->action;
    }
    VisitAction visit(const NodeRefVector<Element>& v) override { return visit(v.elements()); }
    VisitAction visit(const GenericRelatedElements& r) override { return visit(r.relationships()); }
  } collect{seen};
  action.visit_owned_c(collect);
  EXPECT_EQ(seen, std::vector<const Element*>{&condition});
}

TEST_F(ElementDefaultsTest, HeldTypesCountReferencesOnOtherDocuments) {
  auto library = new_document("memory://library.sysml");
  auto doc = new_document();
  auto& function = add_new_member<Function>(*library->root());
  auto& local = add_new_member<Function>(*doc->root());
  const auto count = library->use_count();

  auto& op = doc->create<OperatorExpression>();
  op.set_instantiated_type(&function);
  EXPECT_EQ(library->use_count(), count + 1);
  op.set_instantiated_type(&local);
  EXPECT_EQ(library->use_count(), count);

  auto& trigger = doc->create<TriggerInvocationExpression>();
  trigger.set_instantiated_type(&function);
  auto& expression = doc->create<Expression>();
  expression.set_cached_result_type({&function, true});
  EXPECT_TRUE(expression.cached_result_type().guard);
  EXPECT_EQ(expression.cached_result_type().type, &function);
  EXPECT_EQ(library->use_count(), count + 2);

  doc->release_element(trigger);
  doc->release_element(expression);
  doc->release_element(op);
  EXPECT_EQ(library->use_count(), count);
  EXPECT_EQ(trigger.stored_instantiated_type(), nullptr);
  EXPECT_FALSE(expression.cached_result_type());
}

TEST_F(ElementDefaultsTest, TeardownGivesBackTheReferencesOfHeldTypes) {
  auto library = new_document("memory://library.sysml");
  auto doc = new_document();
  auto& function = add_new_member<Function>(*library->root());
  const auto count = library->use_count();
  doc->create<Expression>().set_cached_result_type({&function, false});
  doc->create<OperatorExpression>().set_instantiated_type(&function);
  EXPECT_EQ(library->use_count(), count + 2);
  doc = nullptr;
  EXPECT_EQ(library->use_count(), count);
}

std::size_t live_count(const SysMLDocument& doc, Types type) {
  std::size_t n = 0;
  for ([[maybe_unused]] Element* e : doc.elements_of_type(type)) ++n;
  return n;
}

TEST_F(ElementDefaultsTest, APortDefinitionComesWithItsConjugate) {
  auto doc = new_document();
  auto& port = doc->create<PortDefinition>();
  EXPECT_EQ(live_count(*doc, Types::ConjugatedPortDefinition), 1u);
  EXPECT_EQ(live_count(*doc, Types::OwningMembership), 1u);
  EXPECT_EQ(live_count(*doc, Types::PortConjugation), 1u);

  ConjugatedPortDefinition* conjugate = port.conjugated_port_definition();
  ASSERT_NE(conjugate, nullptr);
  auto* membership = static_cast<Membership*>(port.conjugated_port_membership());
  EXPECT_EQ(membership->type_id(), Types::OwningMembership);
  EXPECT_EQ(membership->parent_element(), &port);
  EXPECT_EQ(conjugate->parent_element(), membership);
  EXPECT_EQ(port.children().size(), 0u);

  const auto& heritage = conjugate->heritage_container();
  ASSERT_EQ(heritage.size(), 1u);
  EXPECT_EQ(heritage.relationship_types()[0], Types::PortConjugation);
  EXPECT_EQ(heritage.related_elements()[0], &port);
  auto& conjugation = static_cast<PortConjugation&>(*heritage.relationships()[0]);
  EXPECT_EQ(conjugation.parent_element(), conjugate);
  EXPECT_EQ(conjugation.target(), &port);
  EXPECT_TRUE(conjugation.target_end().referenced());

  // A conjugate created on its own gets no companions.
  auto& lone = doc->create<ConjugatedPortDefinition>();
  EXPECT_EQ(lone.conjugated_port_membership(), nullptr);
  EXPECT_EQ(lone.heritage_container().size(), 0u);
  EXPECT_EQ(live_count(*doc, Types::PortConjugation), 1u);
}

TEST_F(ElementDefaultsTest, AReusedPortDefinitionGetsNewCompanions) {
  auto doc = new_document();
  auto& port = doc->create<PortDefinition>();
  add_member(*doc->root(), port);
  doc->release_element(*port.parent_element());
  EXPECT_EQ(live_count(*doc, Types::ConjugatedPortDefinition), 0u);
  auto& again = doc->create<PortDefinition>();
  EXPECT_EQ(&again, &port);
  EXPECT_EQ(live_count(*doc, Types::ConjugatedPortDefinition), 1u);
  EXPECT_EQ(live_count(*doc, Types::PortConjugation), 1u);
  ASSERT_NE(again.conjugated_port_definition(), nullptr);
  EXPECT_EQ(again.conjugated_port_definition()->heritage_container().related_elements()[0], &again);
}

}  // namespace
}  // namespace norvex::sysml
