#include "sysml.interpreter/byte_codegen.hpp"

#include <stdexcept>

#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::sysml::vm {
namespace {

constexpr StaticType initial_result_type{StaticKind::element, MultiplicityClass::any};

// The offset of a jump's target field from its opcode byte.
constexpr std::uint32_t target_field_offset(Opcode opcode) {
  const OpcodeLayout& shape = opcode_layouts[static_cast<std::size_t>(opcode)];
  return shape.operand_offset(shape.operand_count - 1);
}

}  // namespace

ByteCodegen::ByteCodegen(Script& out) : out_{&out}, result_type_{initial_result_type} {}

void ByteCodegen::reset() {
  out_->code_.clear();
  out_->constants_.clear();
  out_->entry_points_.clear();
  current_feature_ = nullptr;
  result_type_ = initial_result_type;
}

void ByteCodegen::patch_jump(std::uint32_t address) {
  NORVEX_PRECONDITION(std::uint64_t{address} + 4 < out_->code_.size());
  store_u32(out_->code_, address, code_size());
}

void ByteCodegen::reset_to_mark() {
  out_->code_.resize(code_mark_);
  // Destroys the dropped values from the last one down.
  while (out_->constants_.size() > constant_mark_) out_->constants_.pop_back();
}

Address ByteCodegen::make_constant(Value value) {
  StaticType type = static_type_of_constant(value);
  if (value.is_null()) return Address::make(type, null_location);
  if (value.is_bool()) return Address::make(type, value.get_bool() ? true_location : false_location);
  auto index = out_->constants_.size();
  if (index > max_address_index) throw std::length_error("too many constants in one script");
  out_->constants_.push_back(std::move(value));
  return Address::make(type, AddressPointer::make(AddressMode::Constant, static_cast<std::uint32_t>(index)));
}

Address ByteCodegen::make_self() {
  return Address::make({StaticKind::element, MultiplicityClass::optional}, self_location);
}

std::uint32_t ByteCodegen::next_temporary(std::uint32_t count) {
  if (std::uint64_t{temporary_count_} + count > std::uint64_t{max_address_index} + 1)
    throw std::length_error("too many temporaries in one script");
  auto first = temporary_count_;
  temporary_count_ += count;
  return first;
}

Address ByteCodegen::allocate_temporary(const StaticType& type) {
  return Address::make(type, AddressPointer::make(AddressMode::Temporary, next_temporary(1)));
}

void ByteCodegen::release_temporary() { --temporary_count_; }

void ByteCodegen::release_temporaries(std::optional<std::uint32_t> count) {
  temporary_count_ = count && *count < temporary_count_ ? temporary_count_ - *count : 0;
}

void ByteCodegen::write_assign(const Address& destination, const Address& source) {
  append_instruction(out_->code_, Opcode::Assign, {destination.pointer.location, source.pointer.location});
}

void ByteCodegen::begin_feature(NodeRef<const Element> element) {
  temporary_count_ = 0;
  pending_else_.clear();
  pending_end_.clear();
  pending_first_.clear();
  pending_second_.clear();
  if (!out_->document_)
    out_->document_ = Ref<BasicDocument>(static_cast<BasicDocument&>(element->document_ref()));
  current_feature_ = element.get();
  code_mark_ = code_size();
  constant_mark_ = static_cast<std::uint32_t>(out_->constants_.size());
}

void ByteCodegen::write_end(const Address& result) {
  result_type_ = result.static_type();
  append_instruction(out_->code_, Opcode::End, {result.pointer.location});
  if (current_feature_ != nullptr)
    out_->entry_points_.insert_or_assign(current_feature_, EntryPoint{code_mark_, code_size()});
}

std::uint32_t ByteCodegen::write_forward_jump(Opcode opcode, const Address* condition) {
  std::uint32_t at =
      condition != nullptr
          ? append_instruction(out_->code_, opcode, {condition->pointer.location, jump_placeholder})
          : append_instruction(out_->code_, opcode, {jump_placeholder});
  return at + target_field_offset(opcode);
}

void ByteCodegen::patch_newest(Pending& pending) {
  NORVEX_PRECONDITION(!pending.empty());
  patch_jump(pending.back());
  pending.pop_back();
}

void ByteCodegen::write_jump_if_not(const Address& condition) {
  pending_first_.push_back(write_forward_jump(Opcode::JumpIfNot, &condition));
}

void ByteCodegen::write_jump_if_not_b(const Address& condition) {
  pending_second_.push_back(write_forward_jump(Opcode::JumpIfNot, &condition));
}

void ByteCodegen::write_jump_if(const Address& condition) {
  pending_first_.push_back(write_forward_jump(Opcode::JumpIf, &condition));
}

void ByteCodegen::write_jump_if_b(const Address& condition) {
  pending_second_.push_back(write_forward_jump(Opcode::JumpIf, &condition));
}

void ByteCodegen::close_short_circuit(const Address& destination, AddressPointer undecided,
                                      AddressPointer decided) {
  append_instruction(out_->code_, Opcode::Assign, {destination.pointer.location, undecided.location});
  std::uint32_t over = write_forward_jump(Opcode::Jump, nullptr);
  patch_newest(pending_first_);
  patch_newest(pending_second_);
  append_instruction(out_->code_, Opcode::Assign, {destination.pointer.location, decided.location});
  patch_jump(over);
}

void ByteCodegen::write_assign_true_and_jump(const Address& destination) {
  close_short_circuit(destination, true_location, false_location);
}

void ByteCodegen::write_assign_false_and_jump(const Address& destination) {
  close_short_circuit(destination, false_location, true_location);
}

void ByteCodegen::write_jump_if_not_c(const Address& condition) {
  pending_else_.push_back(write_forward_jump(Opcode::JumpIfNot, &condition));
}

void ByteCodegen::write_assign_and_jump(const Address& destination, const Address& source) {
  write_assign(destination, source);
  pending_end_.push_back(write_forward_jump(Opcode::Jump, nullptr));
  patch_newest(pending_else_);
}

void ByteCodegen::write_assign_value(const Address& destination, const Address& source) {
  write_assign(destination, source);
}

void ByteCodegen::patch_pending_jump() { patch_newest(pending_end_); }

void ByteCodegen::write_unary_operator(const Address& destination, Operator op, const Address& operand) {
  append_instruction(out_->code_, Opcode::OperatorValidated,
                     {destination.pointer.location, operand.pointer.location, static_cast<std::uint32_t>(op),
                      null_location.location});
}

void ByteCodegen::write_binary_operator(const Address& destination, Operator op, const Address& left,
                                        const Address& right) {
  // Only these kernels can fail on operands of the right kinds (a zero divisor, a joined string beyond
  // the budget); the machine checks them.
  Opcode opcode = op == Operator::Divide || op == Operator::Modulo || op == Operator::Plus
                      ? Opcode::Operator
                      : Opcode::OperatorValidated;
  append_instruction(out_->code_, opcode,
                     {destination.pointer.location, left.pointer.location, static_cast<std::uint32_t>(op),
                      right.pointer.location});
}

void ByteCodegen::write_null_coalesce(const Address& destination, const Address& value) {
  std::uint32_t alternative = write_forward_jump(Opcode::JumpIfNull, &value);
  write_assign(destination, value);
  pending_end_.push_back(write_forward_jump(Opcode::Jump, nullptr));
  patch_jump(alternative);
}

void ByteCodegen::finish_null_coalesce(const Address& destination, const Address& alternative) {
  write_assign(destination, alternative);
  patch_newest(pending_end_);
}

void ByteCodegen::write_concat(const Address& destination, std::span<const Address> items) {
  if (items.size() > 0xFFFF) throw std::length_error("too many items in one concatenation");
  append_instruction(out_->code_, Opcode::Concat,
                     {destination.pointer.location, static_cast<std::uint32_t>(items.size())});
  for (const Address& item : items) append_u32(out_->code_, item.pointer.location);
}

void ByteCodegen::write_three(Opcode opcode, const Address& destination, const Address& a, const Address& b) {
  append_instruction(out_->code_, opcode,
                     {destination.pointer.location, a.pointer.location, b.pointer.location});
}

void ByteCodegen::write_is_type(const Address& destination, const Address& value, const Address& type) {
  write_three(Opcode::IsType, destination, value, type);
}
void ByteCodegen::write_has_type(const Address& destination, const Address& value, const Address& type) {
  write_three(Opcode::HasType, destination, value, type);
}
void ByteCodegen::write_type_test(const Address& destination, const Address& value, const Address& type) {
  write_three(Opcode::TypeTest, destination, value, type);
}
void ByteCodegen::write_type_cast(const Address& destination, const Address& value, const Address& type) {
  write_three(Opcode::TypeCast, destination, value, type);
}
void ByteCodegen::write_meta_cast(const Address& destination, const Address& value, const Address& type) {
  write_three(Opcode::MetaCast, destination, value, type);
}

void ByteCodegen::write_get_metadata(const Address& destination, const Address& value) {
  append_instruction(out_->code_, Opcode::GetMetadata,
                     {destination.pointer.location, value.pointer.location});
}

void ByteCodegen::write_get_indexed(const Address& destination, const Address& sequence,
                                    const Address& index) {
  write_three(Opcode::GetIndexed, destination, sequence, index);
}

void ByteCodegen::write_get_array_index(const Address& destination, const Address& dimensions,
                                        const Address& indices) {
  write_three(Opcode::GetArrayIndex, destination, indices, dimensions);
}

void ByteCodegen::write_get_annotated_elements(const Address& destination, const Address& value) {
  append_instruction(out_->code_, Opcode::GetAnnotatedElements,
                     {destination.pointer.location, value.pointer.location});
}

void ByteCodegen::write_evaluate_feature(const Address& destination, const Address& object,
                                         const Element* feature) {
  NORVEX_PRECONDITION(feature != nullptr);
  // Two temporaries reserved without allocation: the features found, and the item being evaluated.
  std::uint32_t t = next_temporary(2);
  auto features = AddressPointer::make(AddressMode::Temporary, t);
  auto item = AddressPointer::make(AddressMode::Temporary, t + 1);
  Address constant = make_constant(Value{ElementRef{*feature}});
  append_instruction(out_->code_, Opcode::GetMemberFeature,
                     {features.location, object.pointer.location, constant.pointer.location});
  append_instruction(
      out_->code_, Opcode::EvaluateFeature,
      {destination.pointer.location, features.location, item.location, object.pointer.location});
  temporary_count_ -= 2;
}

void ByteCodegen::write_noop() { append_instruction(out_->code_, Opcode::Noop, {}); }

void ByteCodegen::write_call_builtin_function(const Address& destination, BuiltinFunctionID function,
                                              std::span<const Address> arguments) {
  append_instruction(out_->code_, Opcode::CallBuiltin, {destination.pointer.location, function});
  NORVEX_PRECONDITION(arguments.size() == builtin_function_argument_types(function).size());
  for (const Address& argument : arguments) append_u32(out_->code_, argument.pointer.location);
}

}  // namespace norvex::sysml::vm
