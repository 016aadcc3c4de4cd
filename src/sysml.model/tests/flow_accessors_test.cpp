#include "sysml.model/types/flow_accessors.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml {
namespace {

using testing::add_new_member;
using testing::new_document;
using testing::own;

class FlowAccessorsTest : public testing::ModelTest {
 protected:
  Ref<SysMLDocument> doc = new_document();
};

TEST_F(FlowAccessorsTest, ForLoopMembers) {
  auto& loop = add_new_member<ForLoopActionUsage>(*doc->root(), Types::FeatureMembership);
  EXPECT_EQ(seq_argument(loop), nullptr);
  EXPECT_EQ(loop_variable(loop), nullptr);
  auto& variable = doc->create<ReferenceUsage>();
  loop.set_loop_variable_member(&own(loop, variable, Types::FeatureMembership));
  EXPECT_EQ(loop_variable(loop), &variable);
  auto& sequence = doc->create<ReferenceUsage>();
  loop.set_seq_member(&own(loop, sequence, Types::ParameterMembership));
  EXPECT_EQ(seq_parameter(loop), &sequence);
  EXPECT_EQ(seq_argument(loop), nullptr);
  auto& value = doc->create<LiteralInteger>();
  sequence.set_feature_value_member(&own(sequence, value, Types::FeatureValue));
  EXPECT_EQ(seq_argument(loop), &value);
  loop.set_seq_member(&own(loop, doc->create<PartUsage>(), Types::ParameterMembership));
  EXPECT_EQ(seq_parameter(loop), nullptr);
  EXPECT_EQ(seq_argument(loop), nullptr);
}

TEST_F(FlowAccessorsTest, IfActionMembersAdmitTheirKinds) {
  auto& action = add_new_member<IfActionUsage>(*doc->root(), Types::FeatureMembership);
  auto& condition = doc->create<LiteralBoolean>();
  auto& then = doc->create<ActionUsage>();
  auto& otherwise = doc->create<PartUsage>();
  action.set_if_argument_member(&own(action, condition, Types::ParameterMembership));
  action.set_then_action_member(&own(action, then, Types::ParameterMembership));
  action.set_else_action_member(&own(action, otherwise, Types::ParameterMembership));
  EXPECT_EQ(if_argument(action), &condition);
  EXPECT_EQ(then_action(action), &then);
  EXPECT_EQ(else_action(action), nullptr);
  action.set_if_argument_member(action.then_action_member());
  EXPECT_EQ(if_argument(action), nullptr);
}

TEST_F(FlowAccessorsTest, MessagesAreHiddenByDeclaredEnds) {
  auto& flow = add_new_member<FlowUsage>(*doc->root(), Types::FeatureMembership);
  MessagesAccessor messages{flow};
  EXPECT_FALSE(messages.hiding());
  auto first = messages.emplace_back();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->relationship_type, Types::ParameterMembership);
  EXPECT_EQ(first->feature_type, Types::EventOccurrenceUsage);
  auto& second = doc->create<EventOccurrenceUsage>();
  ASSERT_TRUE(messages.insert(0, second));
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages.messages()[0], &second);
  EXPECT_THROW((void)messages.at(2), std::out_of_range);

  EXPECT_EQ(messages.take(0), &second);
  EXPECT_TRUE(second.is_alive());
  EXPECT_EQ(second.parent_element(), nullptr);
  EXPECT_FALSE(messages.erase(1));
  EXPECT_TRUE(messages.erase(0));
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(first->feature->is_alive());

  auto& declared = add_new_member<Flow>(*doc->root(), Types::FeatureMembership);
  connector_ends(declared).push_back_new();
  MessagesAccessor hidden{declared};
  EXPECT_TRUE(hidden.hiding());
  EXPECT_EQ(hidden.size(), 0u);
  EXPECT_TRUE(hidden.messages().empty());
  EXPECT_FALSE(hidden.emplace_back());
  EXPECT_FALSE(hidden.erase(0));
  EXPECT_EQ(hidden.take(0), nullptr);
  hidden.clear();
  EXPECT_EQ(declared.ends().size(), 1u);
}

}  // namespace
}  // namespace norvex::sysml
