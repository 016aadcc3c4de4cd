#include "sysml.interpreter/byte_codegen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml::vm {
namespace {

constexpr StaticType any_element{StaticKind::element, MultiplicityClass::any};

std::string listing(const Script& script) {
  auto text = script.to_string();
  if (!text)
    return fmt::format("error at {} (opcode {}): {}", text.error().offset, text.error().opcode,
                       text.error().message);
  return *text;
}

std::vector<int> bytes(const Script& script) {
  std::vector<int> out;
  for (std::byte b : script.code()) out.push_back(std::to_integer<int>(b));
  return out;
}

class ByteCodegenTest : public sysml::testing::DocumentTest {
 protected:
  Script script;
  ByteCodegen gen{script};
  Feature& e = make<Feature>();
  Feature& other = make<Feature>();
};

TEST_F(ByteCodegenTest, TheConditionalScheme) {
  Address one = gen.make_constant(Value{1});
  Address two = gen.make_constant(Value{2});
  gen.begin_feature(ElementRef{e});
  Address t0 = gen.allocate_temporary(any_element);
  gen.write_jump_if_not_c(gen.make_self());
  gen.write_assign_and_jump(t0, one);
  gen.write_assign_value(t0, two);
  gen.patch_pending_jump();
  gen.write_end(t0);
  EXPECT_EQ(bytes(script), (std::vector<int>{0x04, 0,    0, 0, 0,    0x17, 0, 0, 0,     //
                                             0x01, 0,    0, 0, 0x20, 0,    0, 0, 0x10,  //
                                             0x02, 0x20, 0, 0, 0,                       //
                                             0x01, 0,    0, 0, 0x20, 1,    0, 0, 0x10,  //
                                             0x15, 0,    0, 0, 0x20}));
  EXPECT_EQ(script.entry_points().at(&e), (EntryPoint{0, 37}));
  EXPECT_EQ(listing(script),
            "jump_if_not self to 23\n"
            "assign temp[0x0000000] = 1\n"
            "jump 32\n"
            "assign temp[0x0000000] = 2\n"
            "== end -> temp[0x0000000] ==\n");
  EXPECT_EQ(gen.result_type(), any_element);
  auto frame = script.find(ElementRef{e});
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->cursor.position(), 0u);
  EXPECT_EQ(frame->element, &e);
  EXPECT_EQ(frame->temporaries_base, 0u);
  EXPECT_EQ(script.document(), doc.get());
}

TEST_F(ByteCodegenTest, OperatorsAndBuiltinCalls) {
  gen.begin_feature(ElementRef{e});
  Address t0 = gen.allocate_temporary({StaticKind::integer, MultiplicityClass::one});
  Address t1 = gen.allocate_temporary({StaticKind::integer, MultiplicityClass::one});
  Address t2 = gen.allocate_temporary(any_element);
  gen.write_binary_operator(t1, Operator::Plus, t0, gen.make_constant(Value{1}));
  Address arguments[]{t1};
  gen.write_call_builtin_function(t2, *lookup_builtin_function("Test", "sum"), arguments);
  gen.write_end(t2);
  EXPECT_EQ(listing(script),
            "operator temp[0x0000001] = temp[0x0000000] + 1\n"
            "call_builtin temp[0x0000002] = sum(temp[0x0000001])\n"
            "== end -> temp[0x0000002] ==\n");

  // Only "/", "%" and "+" (a joined string may be too large) take the checked opcode; a unary operator
  // has the null location on the right.
  script = Script{};
  ByteCodegen second{script};
  second.begin_feature(ElementRef{e});
  second.write_binary_operator(t0, Operator::Divide, t1, t2);
  second.write_binary_operator(t0, Operator::Modulo, t1, t2);
  second.write_binary_operator(t0, Operator::Minus, t1, t2);
  second.write_unary_operator(t0, Operator::Minus, t1);
  second.write_end(t0);
  EXPECT_EQ(listing(script),
            "operator temp[0x0000000] = temp[0x0000001] / temp[0x0000002]\n"
            "operator temp[0x0000000] = temp[0x0000001] % temp[0x0000002]\n"
            "operator_validated temp[0x0000000] = temp[0x0000001] - temp[0x0000002]\n"
            "operator_validated temp[0x0000000] = temp[0x0000001] - null\n"
            "== end -> temp[0x0000000] ==\n");
}

TEST_F(ByteCodegenTest, ShortCircuitAndNullCoalescingSchemes) {
  gen.begin_feature(ElementRef{e});
  Address slot = gen.allocate_temporary({StaticKind::boolean, MultiplicityClass::one});
  Address l = gen.allocate_temporary({StaticKind::boolean, MultiplicityClass::one});
  gen.write_jump_if_not(l);
  gen.write_jump_if_not_b(l);
  gen.write_assign_true_and_jump(slot);
  gen.write_jump_if(l);
  gen.write_jump_if_b(l);
  gen.write_assign_false_and_jump(slot);
  gen.write_null_coalesce(slot, l);
  gen.finish_null_coalesce(slot, gen.make_constant(Value{5}));
  gen.write_end(slot);
  EXPECT_EQ(listing(script),
            "jump_if_not temp[0x0000001] to 32\n"
            "jump_if_not temp[0x0000001] to 32\n"
            "assign temp[0x0000000] = true\n"
            "jump 41\n"
            "assign temp[0x0000000] = false\n"
            "jump_if temp[0x0000001] to 73\n"
            "jump_if temp[0x0000001] to 73\n"
            "assign temp[0x0000000] = false\n"
            "jump 82\n"
            "assign temp[0x0000000] = true\n"
            "jump_if_null temp[0x0000001] to 105\n"
            "assign temp[0x0000000] = temp[0x0000001]\n"
            "jump 114\n"
            "assign temp[0x0000000] = 5\n"
            "== end -> temp[0x0000000] ==\n");
}

TEST_F(ByteCodegenTest, ConstantsAndTemporaries) {
  gen.begin_feature(ElementRef{e});
  EXPECT_EQ(gen.make_constant(Value{}).pointer, null_location);
  EXPECT_EQ(gen.make_constant(Value{true}).pointer, true_location);
  EXPECT_EQ(gen.make_constant(Value{false}).pointer, false_location);
  EXPECT_TRUE(script.constants().empty());
  // Equal constants are not shared; a constant's static type counts its items.
  Address a = gen.make_constant(Value{7});
  Address b = gen.make_constant(Value{7});
  EXPECT_EQ(a.pointer.location, 0x10000000u);
  EXPECT_EQ(b.pointer.location, 0x10000001u);
  EXPECT_EQ(script.constants().size(), 2u);
  EXPECT_EQ(a.static_type(), (StaticType{StaticKind::integer, MultiplicityClass::one}));
  Value::Array pair{Value{1}, Value{2}};
  EXPECT_EQ(gen.make_constant(Value{pair}).multiplicity, MultiplicityClass::at_least_two);
  EXPECT_EQ(gen.make_constant(Value{}).multiplicity, MultiplicityClass::optional);
  EXPECT_EQ(gen.make_self().static_type(), (StaticType{StaticKind::element, MultiplicityClass::optional}));

  for (int i = 0; i < 3; ++i) gen.allocate_temporary(any_element);
  EXPECT_EQ(gen.allocate_temporary(any_element).pointer.location, 0x20000003u);
  gen.release_temporary();
  EXPECT_EQ(gen.temporary_count(), 3u);
  gen.release_temporaries(2);
  EXPECT_EQ(gen.temporary_count(), 1u);
  gen.release_temporaries(5);
  EXPECT_EQ(gen.temporary_count(), 0u);
  gen.allocate_temporary(any_element);
  gen.release_temporaries(std::nullopt);
  EXPECT_EQ(gen.temporary_count(), 0u);

  // The evaluation of a feature uses two temporaries of its own and gives them back.
  Address t0 = gen.allocate_temporary(any_element);
  gen.write_evaluate_feature(t0, gen.make_self(), &other);
  EXPECT_EQ(gen.temporary_count(), 1u);
  gen.write_get_array_index(t0, gen.make_constant(Value{2}), gen.make_self());
  gen.write_concat(t0, {});
  gen.write_end(t0);
  std::string path = fmt::format("(anonymous Feature at {})", fmt::ptr(&other));
  EXPECT_EQ(listing(script), "get_member_feature temp[0x0000001] = self . " + path +
                                 "\n"
                                 "evaluate_feature temp[0x0000000] = temp[0x0000001]\n"
                                 "get_array_index temp[0x0000000] = self of 2\n"
                                 "concat temp[0x0000000] = ()\n"
                                 "== end -> temp[0x0000000] ==\n");
}

TEST_F(ByteCodegenTest, EntryPointsMarksAndResets) {
  // An end before any element records no entry point.
  gen.write_end(gen.make_constant(Value{1}));
  EXPECT_TRUE(script.entry_points().empty());
  EXPECT_FALSE(script.find(ElementRef{e}));

  gen.begin_feature(ElementRef{e});
  gen.reset_to_mark();
  EXPECT_EQ(script.code().size(), 5u);
  EXPECT_EQ(script.constants().size(), 1u);
  gen.write_noop();
  gen.make_constant(Value{2});
  gen.reset_to_mark();
  EXPECT_EQ(script.code().size(), 5u);
  EXPECT_EQ(script.constants().size(), 1u);

  // Compiling an element again replaces its entry point; the earlier code stays.
  gen.begin_feature(ElementRef{e});
  gen.write_end(gen.make_constant(Value{2}));
  gen.begin_feature(ElementRef{other});
  gen.write_end(gen.make_constant(Value{3}));
  gen.begin_feature(ElementRef{e});
  gen.write_end(gen.make_constant(Value{4}));
  EXPECT_EQ(script.entry_points().at(&e), (EntryPoint{15, 20}));
  EXPECT_EQ(script.find(ElementRef{e})->cursor.position(), 15u);
  EXPECT_EQ(listing(script), "== end -> 1 ==\n== end -> 2 ==\n== end -> 3 ==\n== end -> 4 ==\n");

  gen.reset();
  EXPECT_TRUE(script.code().empty());
  EXPECT_TRUE(script.constants().empty());
  EXPECT_TRUE(script.entry_points().empty());
}

TEST_F(ByteCodegenTest, FieldsThatCannotHoldTheCodeAreRefused) {
  gen.begin_feature(ElementRef{e});
  std::vector<Address> items(0x10000, gen.make_self());
  EXPECT_THROW(gen.write_concat(gen.make_self(), items), std::length_error);
  EXPECT_TRUE(script.code().empty());
  items.pop_back();
  gen.write_concat(gen.make_self(), items);
  EXPECT_EQ(script.code().size(), 7u + 4u * 0xFFFF);
}

class ByteCodegenContractTest : public ByteCodegenTest {};

TEST_F(ByteCodegenContractTest, PatchesAndCallsAreChecked) {
  gen.begin_feature(ElementRef{e});
  auto failure = norvex::testing::expect_contract_failure([&] { gen.patch_jump(0); });
  EXPECT_EQ(failure.condition, "Precondition failed: std::uint64_t{address} + 4 < out_->code_.size()");
  Address none[1]{gen.make_self()};
  failure = norvex::testing::expect_contract_failure([&] {
    gen.write_call_builtin_function(gen.make_self(), *lookup_builtin_function("Test", "sum"),
                                    std::span(none, 0));
  });
  EXPECT_EQ(failure.condition,
            "Precondition failed: arguments.size() == builtin_function_argument_types(function).size()");
}

}  // namespace
}  // namespace norvex::sysml::vm
