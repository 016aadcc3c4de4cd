#pragma once
// The code-generator interface through which the compiler emits everything it does not compute
// itself, and `NullCodegen`, which writes nothing: with it the compiler computes every value while it
// walks the expression, so the compile loop is itself the evaluator. `ByteCodegen` (byte_codegen.hpp)
// writes bytecode into a script.
//
// The control-flow operations come in the pairs that the compiler's schemes use: the first and second
// jump of a short-circuit operator closed by `write_assign_true_and_jump` or
// `write_assign_false_and_jump`; the conditional's `write_jump_if_not_c`, `write_assign_and_jump`,
// `write_assign_value` and `patch_pending_jump`; and the null coalescing's two halves. The compiler
// balances them, and releases temporaries last-allocated first.

#include <cstdint>
#include <optional>
#include <span>

#include "basic_parser/node_ref.hpp"
#include "sysml.interpreter/builtin_functions.hpp"
#include "sysml.interpreter/bytecode.hpp"
#include "sysml.interpreter/operators.hpp"
#include "sysml.interpreter/value.hpp"

namespace norvex::sysml::vm {

// The static type of a constant: that of the value, its multiplicity class from its size.
StaticType static_type_of_constant(const Value& value);

class Codegen {
 public:
  virtual ~Codegen() = default;

  // Drops the code and constants written since the current element began.
  virtual void reset_to_mark() = 0;
  virtual Address make_constant(Value value) = 0;
  virtual Address make_self() = 0;
  virtual Address allocate_temporary(const StaticType& type) = 0;
  virtual void release_temporary() = 0;
  // Releases `count` temporaries, or all of them.
  virtual void release_temporaries(std::optional<std::uint32_t> count) = 0;
  virtual void write_assign(const Address& destination, const Address& source) = 0;
  virtual void begin_feature(NodeRef<const Element> element) = 0;
  virtual void write_end(const Address& result) = 0;
  virtual void write_jump_if_not(const Address& condition) = 0;
  virtual void write_jump_if_not_b(const Address& condition) = 0;
  virtual void write_assign_true_and_jump(const Address& destination) = 0;
  virtual void write_jump_if(const Address& condition) = 0;
  virtual void write_jump_if_b(const Address& condition) = 0;
  virtual void write_assign_false_and_jump(const Address& destination) = 0;
  virtual void write_jump_if_not_c(const Address& condition) = 0;
  virtual void write_assign_and_jump(const Address& destination, const Address& source) = 0;
  virtual void write_assign_value(const Address& destination, const Address& source) = 0;
  virtual void patch_pending_jump() = 0;
  virtual void write_unary_operator(const Address& destination, Operator op, const Address& operand) = 0;
  virtual void write_binary_operator(const Address& destination, Operator op, const Address& left,
                                     const Address& right) = 0;
  virtual void write_null_coalesce(const Address& destination, const Address& value) = 0;
  virtual void finish_null_coalesce(const Address& destination, const Address& alternative) = 0;
  virtual void write_concat(const Address& destination, std::span<const Address> items) = 0;
  virtual void write_is_type(const Address& destination, const Address& value, const Address& type) = 0;
  virtual void write_has_type(const Address& destination, const Address& value, const Address& type) = 0;
  virtual void write_type_test(const Address& destination, const Address& value, const Address& type) = 0;
  virtual void write_type_cast(const Address& destination, const Address& value, const Address& type) = 0;
  virtual void write_meta_cast(const Address& destination, const Address& value, const Address& type) = 0;
  virtual void write_get_metadata(const Address& destination, const Address& value) = 0;
  virtual void write_get_indexed(const Address& destination, const Address& sequence,
                                 const Address& index) = 0;
  virtual void write_get_array_index(const Address& destination, const Address& dimensions,
                                     const Address& indices) = 0;
  virtual void write_get_annotated_elements(const Address& destination, const Address& value) = 0;
  virtual void write_evaluate_feature(const Address& destination, const Address& object,
                                      const Element* feature) = 0;
  virtual void write_noop() = 0;
  virtual void write_call_builtin_function(const Address& destination, BuiltinFunctionID function,
                                           std::span<const Address> arguments) = 0;
};

// Writes nothing. Operands have the right static type and fixed locations: constant 0, temporary 0, self.
class NullCodegen final : public Codegen {
 public:
  void reset_to_mark() override {}
  Address make_constant(Value value) override;
  Address make_self() override;
  Address allocate_temporary(const StaticType& type) override;
  void release_temporary() override {}
  void release_temporaries(std::optional<std::uint32_t>) override {}
  void write_assign(const Address&, const Address&) override {}
  void begin_feature(NodeRef<const Element>) override {}
  void write_end(const Address&) override {}
  void write_jump_if_not(const Address&) override {}
  void write_jump_if_not_b(const Address&) override {}
  void write_assign_true_and_jump(const Address&) override {}
  void write_jump_if(const Address&) override {}
  void write_jump_if_b(const Address&) override {}
  void write_assign_false_and_jump(const Address&) override {}
  void write_jump_if_not_c(const Address&) override {}
  void write_assign_and_jump(const Address&, const Address&) override {}
  void write_assign_value(const Address&, const Address&) override {}
  void patch_pending_jump() override {}
  void write_unary_operator(const Address&, Operator, const Address&) override {}
  void write_binary_operator(const Address&, Operator, const Address&, const Address&) override {}
  void write_null_coalesce(const Address&, const Address&) override {}
  void finish_null_coalesce(const Address&, const Address&) override {}
  void write_concat(const Address&, std::span<const Address>) override {}
  void write_is_type(const Address&, const Address&, const Address&) override {}
  void write_has_type(const Address&, const Address&, const Address&) override {}
  void write_type_test(const Address&, const Address&, const Address&) override {}
  void write_type_cast(const Address&, const Address&, const Address&) override {}
  void write_meta_cast(const Address&, const Address&, const Address&) override {}
  void write_get_metadata(const Address&, const Address&) override {}
  void write_get_indexed(const Address&, const Address&, const Address&) override {}
  void write_get_array_index(const Address&, const Address&, const Address&) override {}
  void write_get_annotated_elements(const Address&, const Address&) override {}
  void write_evaluate_feature(const Address&, const Address&, const Element*) override {}
  void write_noop() override {}
  void write_call_builtin_function(const Address&, BuiltinFunctionID, std::span<const Address>) override {}
};

}  // namespace norvex::sysml::vm
