#include "sysml.interpreter/bytecode.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sysml.interpreter/builtin_functions.hpp"
#include "testing/contract_capture.hpp"

namespace norvex::sysml::vm {
namespace {

std::vector<std::byte> bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

std::pmr::vector<std::byte> encode(Opcode opcode, std::initializer_list<std::uint32_t> operands) {
  std::pmr::vector<std::byte> code;
  append_instruction(code, opcode, operands);
  return code;
}

TEST(BytecodeTest, LocationsAndLayouts) {
  EXPECT_EQ(AddressPointer::make(AddressMode::Constant, 2).location, 0x10000002u);
  EXPECT_EQ(AddressPointer::make(AddressMode::Temporary, max_address_index).location, 0x2FFFFFFFu);
  EXPECT_EQ(null_location.location, 0x30000000u);
  EXPECT_EQ(true_location.location, 0x40000000u);
  EXPECT_EQ(false_location.location, 0x50000000u);
  EXPECT_EQ(self_location.location, 0u);
  EXPECT_TRUE(AddressPointer{0x5FFFFFFF}.is_valid());
  EXPECT_FALSE(AddressPointer{0x60000000}.is_valid());
  EXPECT_EQ(AddressPointer{0x2000001A}.index(), 26u);

  const std::vector<std::pair<std::string_view, std::uint32_t>> sizes{{"noop", 1},
                                                                      {"assign", 9},
                                                                      {"jump", 5},
                                                                      {"jump_if", 9},
                                                                      {"jump_if_not", 9},
                                                                      {"jump_if_null", 9},
                                                                      {"operator_validated", 14},
                                                                      {"operator", 14},
                                                                      {"is_type", 13},
                                                                      {"has_type", 13},
                                                                      {"type_test", 13},
                                                                      {"type_cast", 13},
                                                                      {"meta_cast", 13},
                                                                      {"concat", 7},
                                                                      {"get_indexed", 13},
                                                                      {"get_metadata", 9},
                                                                      {"get_member_feature", 13},
                                                                      {"get_array_index", 13},
                                                                      {"get_annotated_elements", 9},
                                                                      {"evaluate_feature", 17},
                                                                      {"call_builtin", 9},
                                                                      {"end", 5}};
  ASSERT_EQ(sizes.size(), opcode_count);
  for (std::uint8_t i = 0; i < opcode_count; ++i) {
    EXPECT_EQ(opcode_name(i), sizes[i].first);
    EXPECT_EQ(opcode_layouts[i].fixed_size(), sizes[i].second) << sizes[i].first;
  }
  EXPECT_EQ(opcode_name(22), "unknown");
  EXPECT_EQ(fmt::format("{:>6}|", opcode_name(Opcode::End)), "   end|");
}

TEST(BytecodeTest, EncodingIsLittleEndianAndPacked) {
  // "assign" of constant 2 to temporary 1; "jump_if_not" on temporary 0 to offset 0x1C.
  auto assign = encode(Opcode::Assign, {0x20000001, 0x10000002});
  EXPECT_EQ(std::vector<std::byte>(assign.begin(), assign.end()), bytes({1, 1, 0, 0, 0x20, 2, 0, 0, 0x10}));
  auto jump = encode(Opcode::JumpIfNot, {0x20000000, 0x1C});
  EXPECT_EQ(std::vector<std::byte>(jump.begin(), jump.end()), bytes({4, 0, 0, 0, 0x20, 0x1C, 0, 0, 0}));
  auto op = encode(Opcode::OperatorValidated, {0x20000000, 0x10000000, 24, 0x30000000});
  EXPECT_EQ(op.size(), 14u);
  EXPECT_EQ(op[9], std::byte{24});
}

TEST(BytecodeTest, CursorMovesOnlyWithinTheCode) {
  auto end = encode(Opcode::End, {0x20000000});
  ByteCodeCursor cursor{end};
  auto instruction = cursor.decode();
  ASSERT_TRUE(instruction);
  EXPECT_EQ(instruction->opcode, Opcode::End);
  EXPECT_EQ(instruction->size, 5u);
  EXPECT_EQ(instruction->location(0).location, 0x20000000u);
  EXPECT_EQ(cursor.advance(5).error(), "tried advancing cursor past the end");
  EXPECT_EQ(cursor.position(), 0u);
  EXPECT_EQ(cursor.jump_to(5).error(), "bytecode cursor cannot jump out of bounds");
  EXPECT_TRUE(cursor.jump_to(4));
  EXPECT_EQ(cursor.position(), 4u);
  EXPECT_TRUE(cursor.jump_to(0));
  EXPECT_TRUE(cursor.advance(4));
  EXPECT_EQ(cursor.current(), std::byte{0x20});
}

TEST(BytecodeTest, DecodingChecksTheWholeInstruction) {
  // A concat of two items, its items, and the operands of the fixed-shape readers.
  std::pmr::vector<std::byte> code;
  append_instruction(code, Opcode::Concat, {0x20000000, 2});
  append_u32(code, 0x10000000);
  append_u32(code, 0x20000001);
  append_instruction(code, Opcode::Operator, {0x20000002, 0x20000000, 26, 0x10000001});
  append_instruction(code, Opcode::TypeCast, {0x20000003, 0x00000000, 0x10000002});
  ByteCodeCursor cursor{code};
  auto concat = cursor.decode();
  ASSERT_TRUE(concat);
  EXPECT_EQ(concat->size, 15u);
  EXPECT_EQ(concat->trailing_count, 2u);
  EXPECT_EQ(cursor.read_u32(concat->trailing_offset + 4), 0x20000001u);
  ASSERT_TRUE(cursor.advance(concat->size));
  auto operands = cursor.read_operator_operands();
  EXPECT_EQ(operands.left.location, 0x20000000u);
  EXPECT_EQ(operands.op, 26);
  EXPECT_EQ(operands.right.location, 0x10000001u);
  ASSERT_TRUE(cursor.advance(14));
  auto three = cursor.read_three_locations();
  EXPECT_EQ(three[0].location, 0x20000003u);
  EXPECT_EQ(three[2].location, 0x10000002u);

  // Cut short: within the fixed part, and within the trailing items.
  auto cut = std::span<const std::byte>(code).first(14);
  EXPECT_EQ(ByteCodeCursor{cut}.decode().error(), "not enough data to deserialize instruction arguments");
  auto fixed = std::span<const std::byte>(code).first(6);
  EXPECT_EQ(ByteCodeCursor{fixed}.decode().error(), "not enough data to deserialize instruction arguments");
  auto unknown = bytes({22});
  EXPECT_EQ(ByteCodeCursor{unknown}.decode().error(), "invalid opcode");

  // Empty runs: a concat of nothing is 7 bytes, a call of a built-in without parameters 9 bytes.
  auto empty_concat = encode(Opcode::Concat, {0x20000000, 0});
  EXPECT_EQ(ByteCodeCursor{empty_concat}.decode()->size, 7u);
  auto call = encode(Opcode::CallBuiltin, {0x20000000, 99});
  EXPECT_EQ(ByteCodeCursor{call}.decode()->size, 9u);
  auto sum = encode(Opcode::CallBuiltin, {0x20000000, *lookup_builtin_function("Test", "sum")});
  EXPECT_EQ(ByteCodeCursor{sum}.decode().error(), "not enough data to deserialize instruction arguments");
}

class BytecodeContractTest : public norvex::testing::ContractCapture {};

TEST_F(BytecodeContractTest, CursorNeedsCodeAndWriterNeedsItsOperands) {
  auto failure =
      norvex::testing::expect_contract_failure([] { ByteCodeCursor{std::span<const std::byte>{}}; });
  EXPECT_EQ(failure.condition, "Precondition failed: !code.empty()");
  std::pmr::vector<std::byte> code;
  failure = norvex::testing::expect_contract_failure([&] { append_instruction(code, Opcode::Assign, {1}); });
  EXPECT_EQ(failure.condition, "Precondition failed: operands.size() == shape.operand_count");
}

}  // namespace
}  // namespace norvex::sysml::vm
