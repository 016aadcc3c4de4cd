#pragma once
// The bytecode of compiled expressions: operand addresses and their locations, the 22 opcodes with
// their byte layout in one table (which the writer, the cursor, the listing and the machine all read),
// and `ByteCodeCursor`, the read position over a script's code.
//
// An instruction is one opcode byte followed by its operands, packed without padding; operands are
// little-endian unsigned integers. A location is 32 bits: the top 4 bits select the space (`AddressMode`),
// the low 28 bits an index within it. Jump targets are absolute byte offsets from the start of the code.
// The code only ever lives in memory, but every reader checks lengths before it reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory_resource>
#include <span>
#include <string_view>
#include <vector>

#include "sysml.interpreter/static_type.hpp"

namespace norvex::sysml::vm {

enum class AddressMode : std::uint8_t {
  Self = 0,
  Constant = 1,
  Temporary = 2,
  Null = 3,
  True = 4,
  False = 5
};
inline constexpr std::uint8_t address_mode_count = 6;

// The 28-bit index of a location; constants and temporaries of one script never go beyond it.
inline constexpr std::uint32_t max_address_index = 0x0FFFFFFF;

// Where an operand is read from or a result written to.
struct AddressPointer {
  std::uint32_t location = 0x30000000;

  static constexpr AddressPointer make(AddressMode mode, std::uint32_t index = 0) noexcept {
    return {(static_cast<std::uint32_t>(mode) << 28) | (index & max_address_index)};
  }
  // Modes 6 to 15 are never written; `is_valid` tells a reader whether it may trust `mode`.
  constexpr bool is_valid() const noexcept { return (location >> 28) < address_mode_count; }
  constexpr AddressMode mode() const noexcept { return static_cast<AddressMode>(location >> 28); }
  constexpr std::uint32_t index() const noexcept { return location & max_address_index; }

  friend constexpr bool operator==(AddressPointer, AddressPointer) = default;
};

inline constexpr AddressPointer self_location = AddressPointer::make(AddressMode::Self);
inline constexpr AddressPointer null_location = AddressPointer::make(AddressMode::Null);
inline constexpr AddressPointer true_location = AddressPointer::make(AddressMode::True);
inline constexpr AddressPointer false_location = AddressPointer::make(AddressMode::False);

// The typed operand of the compiler and of every code generator: its static type and its location.
// Only the location is ever written into code.
struct Address {
  StaticKind kind = StaticKind::null;
  MultiplicityClass multiplicity = MultiplicityClass::optional;
  AddressPointer pointer;
  const Type* type_element = nullptr;

  static constexpr Address make(const StaticType& type, AddressPointer pointer) noexcept {
    return {type.kind, type.multiplicity, pointer, type.type_element};
  }
  constexpr StaticType static_type() const noexcept { return {kind, multiplicity, type_element}; }
  constexpr bool is_temporary() const noexcept { return pointer.mode() == AddressMode::Temporary; }

  friend constexpr bool operator==(const Address&, const Address&) = default;
};

enum class Opcode : std::uint8_t {
  Noop = 0,
  Assign = 1,
  Jump = 2,
  JumpIf = 3,
  JumpIfNot = 4,
  JumpIfNull = 5,
  OperatorValidated = 6,
  Operator = 7,
  IsType = 8,
  HasType = 9,
  TypeTest = 10,
  TypeCast = 11,
  MetaCast = 12,
  Concat = 13,
  GetIndexed = 14,
  GetMetadata = 15,
  GetMemberFeature = 16,
  GetArrayIndex = 17,
  GetAnnotatedElements = 18,
  EvaluateFeature = 19,
  CallBuiltin = 20,
  End = 21,
};
inline constexpr std::size_t opcode_count = 22;

// What one fixed operand of an instruction is, which fixes its width.
enum class OperandKind : std::uint8_t {
  location,  // 32 bits
  target,    // 32 bits: an absolute code offset
  op,        // 8 bits: an `Operator` code
  count,     // 16 bits: the number of trailing locations
  builtin,   // 32 bits: a `BuiltinFunctionID`, whose arity is the number of trailing locations
};

constexpr std::uint32_t operand_width(OperandKind kind) noexcept {
  switch (kind) {
    case OperandKind::op:
      return 1;
    case OperandKind::count:
      return 2;
    default:
      return 4;
  }
}

// The layout of one opcode: its listing name and its fixed operands in order. `concat` and
// `call_builtin` are followed by a run of 32-bit locations whose length their count or built-in gives.
struct OpcodeLayout {
  std::string_view name;
  std::array<OperandKind, 4> operands{};
  std::uint8_t operand_count = 0;

  // The bytes of the opcode and the fixed operands.
  constexpr std::uint32_t fixed_size() const noexcept {
    std::uint32_t size = 1;
    for (std::uint8_t i = 0; i < operand_count; ++i) size += operand_width(operands[i]);
    return size;
  }
  // The offset of fixed operand `i` from the opcode byte.
  constexpr std::uint32_t operand_offset(std::size_t i) const noexcept {
    std::uint32_t offset = 1;
    for (std::size_t k = 0; k < i; ++k) offset += operand_width(operands[k]);
    return offset;
  }
  constexpr bool has_trailing_locations() const noexcept {
    return operand_count > 0 && (operands[operand_count - 1] == OperandKind::count ||
                                 operands[operand_count - 1] == OperandKind::builtin);
  }
};

extern const std::array<OpcodeLayout, opcode_count> opcode_layouts;

// The listing name; "unknown" above 21.
std::string_view opcode_name(std::uint8_t opcode) noexcept;
inline std::string_view opcode_name(Opcode opcode) noexcept {
  return opcode_name(static_cast<std::uint8_t>(opcode));
}

// The forward-jump placeholder that a finished script never holds.
inline constexpr std::uint32_t jump_placeholder = 0xDEADBEEF;

namespace bytecode_messages {
inline constexpr std::string_view jump_out_of_bounds = "bytecode cursor cannot jump out of bounds";
inline constexpr std::string_view advance_past_end = "tried advancing cursor past the end";
inline constexpr std::string_view truncated_instruction =
    "not enough data to deserialize instruction arguments";
inline constexpr std::string_view invalid_opcode = "invalid opcode";
}  // namespace bytecode_messages

// Appends one instruction: the opcode byte, then each fixed operand in the width that the layout gives
// it (a contract: as many operands as the layout has). Returns the offset of the opcode byte.
std::uint32_t append_instruction(std::pmr::vector<std::byte>& code, Opcode opcode,
                                 std::initializer_list<std::uint32_t> operands);
// Appends one little-endian 32-bit value (a trailing location).
void append_u32(std::pmr::vector<std::byte>& code, std::uint32_t value);
// Overwrites the four bytes at `offset` with a little-endian 32-bit value.
void store_u32(std::span<std::byte> code, std::uint32_t offset, std::uint32_t value) noexcept;

// One instruction as read from the code: its opcode, offset and whole size, the values of its fixed
// operands in layout order, and where its trailing locations begin and how many there are.
struct Instruction {
  Opcode opcode = Opcode::Noop;
  std::uint32_t offset = 0;
  std::uint32_t size = 1;
  std::array<std::uint32_t, 4> operands{};
  std::uint32_t trailing_offset = 0;
  std::uint32_t trailing_count = 0;

  AddressPointer location(std::size_t i) const noexcept { return {operands[i]}; }
};

// A read position over a non-empty span of code; a plain value, cheap to copy. The script must outlive it.
class ByteCodeCursor {
 public:
  // The code must not be empty (a contract).
  explicit ByteCodeCursor(std::span<const std::byte> code);

  std::uint32_t position() const noexcept { return position_; }
  std::byte current() const noexcept { return code_[position_]; }
  std::span<const std::byte> code() const noexcept { return code_; }

  // Moves to `target` when it lies inside the code; otherwise the position stays.
  std::expected<void, std::string_view> jump_to(std::uint32_t target) noexcept;
  // Moves by `count` when the new position lies inside the code; otherwise the position stays.
  std::expected<void, std::string_view> advance(std::uint32_t count) noexcept;

  // The instruction at the cursor, after checking that the opcode is known and that the whole
  // instruction, trailing locations included, lies within the code. Moves nothing.
  std::expected<Instruction, std::string_view> decode() const noexcept;

  // Little-endian readers at absolute offsets; the caller has checked the bounds (`decode` does).
  std::uint8_t read_u8(std::uint32_t offset) const noexcept {
    return std::to_integer<std::uint8_t>(code_[offset]);
  }
  std::uint16_t read_u16(std::uint32_t offset) const noexcept;
  std::uint32_t read_u32(std::uint32_t offset) const noexcept;

  // The operand shapes of the operator opcodes (left, operator, right after the destination) and of
  // the 13-byte instructions (three locations), read at the cursor.
  struct OperatorOperands {
    AddressPointer left;
    std::uint8_t op;
    AddressPointer right;
  };
  OperatorOperands read_operator_operands() const noexcept;
  std::array<AddressPointer, 3> read_three_locations() const noexcept;

 private:
  std::span<const std::byte> code_;
  std::uint32_t position_ = 0;
};

}  // namespace norvex::sysml::vm
