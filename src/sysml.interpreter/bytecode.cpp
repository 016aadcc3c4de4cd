#include "sysml.interpreter/bytecode.hpp"

#include "core/contract.hpp"
#include "sysml.interpreter/builtin_functions.hpp"

namespace norvex::sysml::vm {
namespace {

using K = OperandKind;

constexpr OpcodeLayout layout(std::string_view name, std::initializer_list<OperandKind> operands) {
  OpcodeLayout result{name};
  for (OperandKind kind : operands) result.operands[result.operand_count++] = kind;
  return result;
}

constexpr std::array<OpcodeLayout, opcode_count> make_layouts() {
  return {{
      layout("noop", {}),
      layout("assign", {K::location, K::location}),
      layout("jump", {K::target}),
      layout("jump_if", {K::location, K::target}),
      layout("jump_if_not", {K::location, K::target}),
      layout("jump_if_null", {K::location, K::target}),
      layout("operator_validated", {K::location, K::location, K::op, K::location}),
      layout("operator", {K::location, K::location, K::op, K::location}),
      layout("is_type", {K::location, K::location, K::location}),
      layout("has_type", {K::location, K::location, K::location}),
      layout("type_test", {K::location, K::location, K::location}),
      layout("type_cast", {K::location, K::location, K::location}),
      layout("meta_cast", {K::location, K::location, K::location}),
      layout("concat", {K::location, K::count}),
      layout("get_indexed", {K::location, K::location, K::location}),
      layout("get_metadata", {K::location, K::location}),
      layout("get_member_feature", {K::location, K::location, K::location}),
      layout("get_array_index", {K::location, K::location, K::location}),
      layout("get_annotated_elements", {K::location, K::location}),
      // The object whose features are evaluated comes last: their values are seen from it.
      layout("evaluate_feature", {K::location, K::location, K::location, K::location}),
      layout("call_builtin", {K::location, K::builtin}),
      layout("end", {K::location}),
  }};
}

constexpr auto layouts = make_layouts();

constexpr std::array<std::uint32_t, opcode_count> expected_sizes{1,  9,  5, 9,  9, 9,  14, 14, 13, 13, 13,
                                                                 13, 13, 7, 13, 9, 13, 13, 9,  17, 9,  5};
constexpr bool sizes_match() {
  for (std::size_t i = 0; i < opcode_count; ++i)
    if (layouts[i].fixed_size() != expected_sizes[i]) return false;
  return true;
}
static_assert(sizes_match(), "the fixed sizes of the instructions are part of the format");

}  // namespace

const std::array<OpcodeLayout, opcode_count> opcode_layouts = layouts;

std::string_view opcode_name(std::uint8_t opcode) noexcept {
  return opcode < opcode_count ? layouts[opcode].name : std::string_view{"unknown"};
}

std::uint32_t append_instruction(std::pmr::vector<std::byte>& code, Opcode opcode,
                                 std::initializer_list<std::uint32_t> operands) {
  const OpcodeLayout& shape = layouts[static_cast<std::size_t>(opcode)];
  NORVEX_PRECONDITION(operands.size() == shape.operand_count);
  auto offset = static_cast<std::uint32_t>(code.size());
  code.push_back(static_cast<std::byte>(opcode));
  std::size_t i = 0;
  for (std::uint32_t value : operands) {
    for (std::uint32_t b = 0; b < operand_width(shape.operands[i]); ++b)
      code.push_back(static_cast<std::byte>((value >> (8 * b)) & 0xFF));
    ++i;
  }
  return offset;
}

void append_u32(std::pmr::vector<std::byte>& code, std::uint32_t value) {
  for (std::uint32_t b = 0; b < 4; ++b) code.push_back(static_cast<std::byte>((value >> (8 * b)) & 0xFF));
}

void store_u32(std::span<std::byte> code, std::uint32_t offset, std::uint32_t value) noexcept {
  for (std::uint32_t b = 0; b < 4; ++b) code[offset + b] = static_cast<std::byte>((value >> (8 * b)) & 0xFF);
}

ByteCodeCursor::ByteCodeCursor(std::span<const std::byte> code) : code_{code} {
  NORVEX_PRECONDITION(!code.empty());
}

std::expected<void, std::string_view> ByteCodeCursor::jump_to(std::uint32_t target) noexcept {
  if (target >= code_.size()) return std::unexpected(bytecode_messages::jump_out_of_bounds);
  position_ = target;
  return {};
}

std::expected<void, std::string_view> ByteCodeCursor::advance(std::uint32_t count) noexcept {
  std::uint64_t next = std::uint64_t{position_} + count;
  if (next >= code_.size()) return std::unexpected(bytecode_messages::advance_past_end);
  position_ = static_cast<std::uint32_t>(next);
  return {};
}

std::uint16_t ByteCodeCursor::read_u16(std::uint32_t offset) const noexcept {
  return static_cast<std::uint16_t>(read_u8(offset) | (read_u8(offset + 1) << 8));
}

std::uint32_t ByteCodeCursor::read_u32(std::uint32_t offset) const noexcept {
  return std::uint32_t{read_u8(offset)} | (std::uint32_t{read_u8(offset + 1)} << 8) |
         (std::uint32_t{read_u8(offset + 2)} << 16) | (std::uint32_t{read_u8(offset + 3)} << 24);
}

std::expected<Instruction, std::string_view> ByteCodeCursor::decode() const noexcept {
  std::uint8_t code = read_u8(position_);
  if (code >= opcode_count) return std::unexpected(bytecode_messages::invalid_opcode);
  const OpcodeLayout& shape = layouts[code];
  Instruction instruction{static_cast<Opcode>(code), position_, shape.fixed_size()};
  std::uint64_t end = std::uint64_t{position_} + instruction.size;
  if (end > code_.size()) return std::unexpected(bytecode_messages::truncated_instruction);
  for (std::uint8_t i = 0; i < shape.operand_count; ++i) {
    std::uint32_t at = position_ + shape.operand_offset(i);
    switch (operand_width(shape.operands[i])) {
      case 1:
        instruction.operands[i] = read_u8(at);
        break;
      case 2:
        instruction.operands[i] = read_u16(at);
        break;
      default:
        instruction.operands[i] = read_u32(at);
        break;
    }
  }
  if (shape.has_trailing_locations()) {
    std::uint32_t last = instruction.operands[shape.operand_count - 1];
    instruction.trailing_offset = static_cast<std::uint32_t>(end);
    instruction.trailing_count =
        shape.operands[shape.operand_count - 1] == OperandKind::count
            ? last
            : static_cast<std::uint32_t>(builtin_function_argument_types(last).size());
    end += std::uint64_t{4} * instruction.trailing_count;
    if (end > code_.size()) return std::unexpected(bytecode_messages::truncated_instruction);
    instruction.size = static_cast<std::uint32_t>(end - position_);
  }
  return instruction;
}

ByteCodeCursor::OperatorOperands ByteCodeCursor::read_operator_operands() const noexcept {
  return {AddressPointer{read_u32(position_ + 5)}, read_u8(position_ + 9),
          AddressPointer{read_u32(position_ + 10)}};
}

std::array<AddressPointer, 3> ByteCodeCursor::read_three_locations() const noexcept {
  return {AddressPointer{read_u32(position_ + 1)}, AddressPointer{read_u32(position_ + 5)},
          AddressPointer{read_u32(position_ + 9)}};
}

}  // namespace norvex::sysml::vm
