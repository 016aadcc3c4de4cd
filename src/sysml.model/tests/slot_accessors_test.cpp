#include "sysml.model/types/slot_accessors.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/derived_accessors.hpp"
#include "sysml.model/types/expression_accessors.hpp"
#include "sysml.model/types/flow_accessors.hpp"
#include "sysml.model/types/requirement_accessors.hpp"
#include "sysml.model/types/transition_accessors.hpp"
#include "sysml.model/types/usage_accessors.hpp"

namespace norvex::sysml {
namespace {

using testing::add_new_member;
using testing::new_document;

using SlotAccessorsTest = testing::DocumentTest;

// Fills an empty slot with a member of its default kinds, checks that the owner's slot, the typed
// reader and the owning relationship agree, then empties it again.
template <class Accessor>
void fill_and_clear(const std::string& label, Element& owner, Accessor accessor,
                    const std::function<Relationship*()>& slot, const std::function<Element*()>& reader) {
  SCOPED_TRACE(label);
  EXPECT_FALSE(accessor.has_value());
  EXPECT_EQ(reader(), nullptr);
  auto record = accessor.add_member_element();
  EXPECT_EQ(slot(), &*record.relationship);
  EXPECT_EQ(record.relationship->parent_element(), &owner);
  EXPECT_EQ(reader(), &*record.element);
  accessor.remove_member_element();
  EXPECT_EQ(slot(), nullptr);
  EXPECT_EQ(reader(), nullptr);
  EXPECT_FALSE(record.element->is_alive());
}

TEST_F(SlotAccessorsTest, EachSlotIsFilledAndClearedThroughItsAccessor) {
  auto& loop = make<WhileLoopActionUsage>();
  fill_and_clear(
      "while", loop, while_argument_member(loop), [&] { return loop.while_argument_member(); },
      [&] { return while_argument(loop); });
  fill_and_clear(
      "until", loop, until_argument_member(loop), [&] { return loop.until_argument_member(); },
      [&] { return until_argument(loop); });
  auto& for_loop = make<ForLoopActionUsage>();
  fill_and_clear(
      "loop variable", for_loop, loop_variable_member(for_loop),
      [&] { return for_loop.loop_variable_member(); }, [&] { return loop_variable(for_loop); });
  fill_and_clear(
      "sequence", for_loop, seq_parameter_member(for_loop), [&] { return for_loop.seq_member(); },
      [&] { return seq_parameter(for_loop); });
  auto& if_action = make<IfActionUsage>();
  fill_and_clear(
      "if", if_action, if_argument_member(if_action), [&] { return if_action.if_argument_member(); },
      [&] { return if_argument(if_action); });
  fill_and_clear(
      "then", if_action, then_action_member(if_action), [&] { return if_action.then_action_member(); },
      [&] { return then_action(if_action); });
  fill_and_clear(
      "else", if_action, else_action_member(if_action), [&] { return if_action.else_action_member(); },
      [&] { return else_action(if_action); });
  auto& range = make<MultiplicityRange>();
  fill_and_clear(
      "bounds", range, bounds_expression_member(range), [&] { return range.bounds_expression_member(); },
      [&] { return bounds_expression(range); });
  auto& satisfy = make<SatisfyRequirementUsage>();
  fill_and_clear(
      "subject", satisfy, satisfaction_subject_member(satisfy),
      [&] { return satisfy.satisfaction_subject_member(); }, [&] { return satisfaction_subject(satisfy); });
  auto& send = make<SendActionUsage>();
  fill_and_clear(
      "send payload", send, payload_member(send), [&] { return send.payload_member(); },
      [&] { return send.payload_member() ? send.payload_member()->target_element() : nullptr; });
  fill_and_clear(
      "receiver", send, receiver_member(send), [&] { return send.receiver_member(); },
      [&] { return send.receiver_member() ? send.receiver_member()->target_element() : nullptr; });
  auto& t = make<TransitionUsage>();
  fill_and_clear(
      "trigger", t, trigger_action_member(t), [&] { return t.trigger_action_member(); },
      [&] { return trigger_action(t); });
  fill_and_clear(
      "guard", t, guard_expression_member(t), [&] { return t.guard_expression_member(); },
      [&] { return guard_expression(t); });
  fill_and_clear(
      "effect", t, effect_action_member(t), [&] { return t.effect_action_member(); },
      [&] { return effect_action(t); });
  fill_and_clear(
      "succession", t, succession_member(t), [&] { return t.succession_member(); },
      [&] { return transition_succession(t); });
  fill_and_clear(
      "link", t, transition_link_member(t), [&] { return t.transition_link_member(); },
      [&] { return transition_link(t); });
  fill_and_clear(
      "link source", t, transition_link_source_member(t), [&] { return t.transition_link_source_member(); },
      [&] { return transition_link_source(t); });
  fill_and_clear(
      "transition payload", t, payload_member(t), [&] { return t.payload_member(); },
      [&] { return transition_payload(t); });
  auto& terminate = make<TerminateActionUsage>();
  fill_and_clear(
      "terminate", terminate, terminated_occurrence_member(terminate),
      [&] { return terminate.terminated_occurrence_member(); },
      [&] {
        return terminate.terminated_occurrence_member()
                   ? terminate.terminated_occurrence_member()->target_element()
                   : nullptr;
      });
  auto& flow = make<FlowUsage>();
  fill_and_clear(
      "flow payload", flow, payload_feature_member(flow), [&] { return flow.payload_feature_member(); },
      [&] { return payload_feature(flow); });
  auto& function = make<Function>();
  fill_and_clear(
      "function result", function, result_expression_member(function),
      [&] { return function.result_expression_member(); }, [&] { return result_expression(function); });
  auto& expression = make<Expression>();
  fill_and_clear(
      "expression result", expression, result_expression_member(expression),
      [&] { return expression.result_expression_member(); }, [&] { return result_expression(expression); });
}

TEST_F(SlotAccessorsTest, TransitionFeatureSlotsTakeTheirKind) {
  auto& t = make<TransitionUsage>();
  auto guard = guard_expression_member(t).set_member_element(Types::LiteralBoolean);
  EXPECT_EQ(transition_feature_kind(*guard.relationship), TransitionFeatureKind::guard);
  auto effect = effect_action_member(t).add_member_element();
  EXPECT_EQ(transition_feature_kind(*effect.relationship), TransitionFeatureKind::effect);
  EXPECT_EQ(guard_expression(t), &*guard.element);
  EXPECT_FALSE(has_no_source_or_guard(t));
}

TEST_F(SlotAccessorsTest, TheTransitionSourceReferencesOrChains) {
  auto& t = make<TransitionUsage>();
  auto& state = make<StateUsage>();
  auto& action = make<ActionUsage>();
  Element* owner = state.parent_element();
  auto record = source_member(t).set_member_element(state);
  EXPECT_EQ(record.relationship_type, Types::Membership);
  EXPECT_EQ(state.parent_element(), owner);  // a referenced source keeps its owner
  EXPECT_EQ(transition_source(t), &state);
  std::vector<Feature*> chain{&state, &action};
  source_member(t).set_member_element_chain(chain);
  EXPECT_EQ(transition_source(t), &action);
  EXPECT_TRUE(source_member(std::as_const(t)).has_value());
}

TEST_F(SlotAccessorsTest, ParameterSlotsCarryArguments) {
  auto& for_loop = make<ForLoopActionUsage>();
  auto argument = seq_parameter_member(for_loop).set_argument(Types::LiteralInteger);
  EXPECT_EQ(seq_argument(for_loop), &*argument.element);
  auto& send = make<SendActionUsage>();
  auto sender = sender_member(send).set_argument(Types::NullExpression);
  EXPECT_EQ(sender_argument(send), &*sender.element);
  EXPECT_EQ(payload_argument(send), nullptr);  // a filled sender slot hides positional payloads
  auto& terminate = make<TerminateActionUsage>();
  auto occurrence = terminated_occurrence_member(terminate).set_argument(Types::LiteralString);
  EXPECT_EQ(terminated_occurrence_argument(terminate), &*occurrence.element);
}

TEST_F(SlotAccessorsTest, ThePortConjugateSlotHoldsTheConjugate) {
  auto& port = make<PortDefinition>();
  auto conjugate = conjugated_port_definition_member(std::as_const(port)).member_element();
  ASSERT_TRUE(conjugate);
  EXPECT_EQ(conjugate.get(), port.conjugated_port_definition());
}

}  // namespace
}  // namespace norvex::sysml
