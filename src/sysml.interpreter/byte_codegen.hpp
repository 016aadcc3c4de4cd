#pragma once
// `ByteCodegen`: the code generator that writes bytecode into a `Script`, one compiled element after
// another: instructions into the script's code, values into its constant pool and, at each element's
// `end`, the element's entry point.
//
// Forward jumps are written with a placeholder target and patched once their target is known; the
// offsets of their target fields wait on four stacks, one per role in the compiler's control-flow
// schemes (see codegen.hpp). The generator's own state (marks, temporaries, pending jumps) describes
// only the element being written. One thread at a time; nothing is locked.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "sysml.interpreter/codegen.hpp"
#include "sysml.interpreter/script.hpp"

namespace norvex::sysml::vm {

class ByteCodegen final : public Codegen {
 public:
  // The script must outlive the generator.
  explicit ByteCodegen(Script& out);
  ByteCodegen(const ByteCodegen&) = delete;
  ByteCodegen& operator=(const ByteCodegen&) = delete;

  // Empties the script's code, constants and entry points and forgets the current element.
  void reset();
  // The offset of the next instruction.
  std::uint32_t code_size() const noexcept { return static_cast<std::uint32_t>(out_->code_.size()); }
  // Writes the current code size into the target field at `address`, which must end before the code does.
  void patch_jump(std::uint32_t address);
  // The static type of the last result passed to `write_end`.
  const StaticType& result_type() const noexcept { return result_type_; }
  std::uint32_t temporary_count() const noexcept { return temporary_count_; }

  void reset_to_mark() override;
  // Beyond 2^28 - 1 constants or temporaries a location cannot hold the index: std::length_error.
  Address make_constant(Value value) override;
  Address make_self() override;
  Address allocate_temporary(const StaticType& type) override;
  void release_temporary() override;
  void release_temporaries(std::optional<std::uint32_t> count) override;
  void write_assign(const Address& destination, const Address& source) override;
  void begin_feature(NodeRef<const Element> element) override;
  void write_end(const Address& result) override;
  void write_jump_if_not(const Address& condition) override;
  void write_jump_if_not_b(const Address& condition) override;
  void write_assign_true_and_jump(const Address& destination) override;
  void write_jump_if(const Address& condition) override;
  void write_jump_if_b(const Address& condition) override;
  void write_assign_false_and_jump(const Address& destination) override;
  void write_jump_if_not_c(const Address& condition) override;
  void write_assign_and_jump(const Address& destination, const Address& source) override;
  void write_assign_value(const Address& destination, const Address& source) override;
  void patch_pending_jump() override;
  void write_unary_operator(const Address& destination, Operator op, const Address& operand) override;
  void write_binary_operator(const Address& destination, Operator op, const Address& left,
                             const Address& right) override;
  void write_null_coalesce(const Address& destination, const Address& value) override;
  void finish_null_coalesce(const Address& destination, const Address& alternative) override;
  // More than 65535 items do not fit the count field: std::length_error, nothing written.
  void write_concat(const Address& destination, std::span<const Address> items) override;
  void write_is_type(const Address& destination, const Address& value, const Address& type) override;
  void write_has_type(const Address& destination, const Address& value, const Address& type) override;
  void write_type_test(const Address& destination, const Address& value, const Address& type) override;
  void write_type_cast(const Address& destination, const Address& value, const Address& type) override;
  void write_meta_cast(const Address& destination, const Address& value, const Address& type) override;
  void write_get_metadata(const Address& destination, const Address& value) override;
  void write_get_indexed(const Address& destination, const Address& sequence, const Address& index) override;
  void write_get_array_index(const Address& destination, const Address& dimensions,
                             const Address& indices) override;
  void write_get_annotated_elements(const Address& destination, const Address& value) override;
  void write_evaluate_feature(const Address& destination, const Address& object,
                              const Element* feature) override;
  void write_noop() override;
  void write_call_builtin_function(const Address& destination, BuiltinFunctionID function,
                                   std::span<const Address> arguments) override;

 private:
  using Pending = std::pmr::vector<std::uint32_t>;

  // Writes a jump whose target is the placeholder; returns the offset of its target field.
  std::uint32_t write_forward_jump(Opcode opcode, const Address* condition);
  // Patches the newest entry of the stack and pops it.
  void patch_newest(Pending& pending);
  // Closes a short-circuit pair: `undecided` when both jumps fall through, `decided` when either is taken.
  void close_short_circuit(const Address& destination, AddressPointer undecided, AddressPointer decided);
  void write_three(Opcode opcode, const Address& destination, const Address& a, const Address& b);
  std::uint32_t next_temporary(std::uint32_t count);

  Script* out_;
  const Element* current_feature_ = nullptr;
  StaticType result_type_;
  std::uint32_t code_mark_ = 0;
  std::uint32_t constant_mark_ = 0;
  std::uint32_t temporary_count_ = 0;
  std::pmr::unsynchronized_pool_resource pool_;
  Pending pending_else_{&pool_};
  Pending pending_end_{&pool_};
  Pending pending_first_{&pool_};
  Pending pending_second_{&pool_};
};

}  // namespace norvex::sysml::vm
