// The machine: each instruction's table of cases on code written by hand, the address faults, nested
// feature evaluations, and expressions that run both ways (folded directly, and compiled with
// `ByteCodegen` and run) with the same result.

#include "sysml.interpreter/machine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysml.interpreter/builtin_functions.hpp"
#include "sysml.interpreter/byte_codegen.hpp"
#include "sysml.interpreter/classification.hpp"
#include "sysml.interpreter/tests/compiler_fixture.hpp"

namespace norvex::sysml::vm {
namespace {

constexpr AddressPointer t(std::uint32_t i) { return AddressPointer::make(AddressMode::Temporary, i); }
constexpr std::uint32_t op(Operator o) { return static_cast<std::uint32_t>(o); }

std::string describe_run(const std::expected<Value, ExecutionError>& result) {
  if (result) return testing::describe(*result);
  const auto& e = result.error();
  return fmt::format("{} at {}/{}: {}", e.kind, e.instruction, e.opcode, e.message);
}

class MachineTest : public testing::CompilerFixture {
 protected:
  Script script;
  ByteCodegen gen{script};
  Machine machine;
  std::pmr::vector<std::byte> code;

  std::uint32_t k(Value v) { return gen.make_constant(std::move(v)).pointer.location; }
  std::uint32_t put(Opcode opcode, std::initializer_list<std::uint32_t> operands) {
    return append_instruction(code, opcode, operands);
  }
  void trailing(std::initializer_list<std::uint32_t> locations) {
    for (auto location : locations) append_u32(code, location);
  }
  // Runs the code written so far from offset 0, then starts a fresh script.
  std::string run(std::vector<Value> arguments = {}) {
    script.append_code(code);
    code.clear();
    std::string result = describe_run(machine.execute(script, {}, arguments));
    script.clear();
    return result;
  }
};

TEST_F(MachineTest, EndsJumpsAndTheCursor) {
  put(Opcode::End, {k(7)});
  EXPECT_EQ(run(), "integer 7");
  put(Opcode::Noop, {});
  EXPECT_EQ(run(), "internal at 0/0: tried advancing cursor past the end");
  put(Opcode::Jump, {5});
  EXPECT_EQ(run(), "internal at 0/2: bytecode cursor cannot jump out of bounds");
  put(Opcode::Jump, {5});
  put(Opcode::End, {k(1)});
  EXPECT_EQ(run(), "integer 1");
  // An opcode past the table, and an instruction cut short.
  code.push_back(std::byte{22});
  EXPECT_EQ(run(), "internal at 0/22: unknown opcode 22");
  put(Opcode::End, {k(1)});
  code.pop_back();
  EXPECT_EQ(run(), "internal at 0/21: not enough data to deserialize instruction arguments");
  // A script without code is null whatever the entry.
  EXPECT_EQ(describe_run(machine.execute(script, ElementRef{car}, {})), "null");
}

// A jump back to itself never ends on its own: the step limit ends it, and the next run counts afresh.
TEST_F(MachineTest, AnEndlessLoopStopsAtTheStepLimit) {
  Machine limited{MachineOptions{{}, {}, 1000}};
  put(Opcode::Jump, {0});
  script.append_code(code);
  code.clear();
  EXPECT_EQ(describe_run(limited.execute(script, {}, {})),
            "runtime at 0/2: Evaluation took more than 1000 steps");
  script.clear();
  put(Opcode::End, {k(3)});
  script.append_code(code);
  code.clear();
  EXPECT_EQ(describe_run(limited.execute(script, {}, {})), "integer 3");
  script.clear();
}

TEST_F(MachineTest, ConditionalJumps) {
  struct Case {
    Value value;
    Opcode opcode;
    bool jumps;
  };
  const std::vector<Case> cases{
      {Value{""}, Opcode::JumpIf, false},
      {Value{0}, Opcode::JumpIf, false},
      {Value{0.0}, Opcode::JumpIf, false},
      {Value{Value::Array{}}, Opcode::JumpIf, false},
      {Value{}, Opcode::JumpIf, false},
      {Value{ElementRef{car}}, Opcode::JumpIf, true},
      {Value{Infinity{}}, Opcode::JumpIf, true},
      {Value{true}, Opcode::JumpIfNot, false},
      {Value{0}, Opcode::JumpIfNot, true},
      {Value{}, Opcode::JumpIfNull, true},
      {Value{Value::Array{}}, Opcode::JumpIfNull, false},
  };
  for (const auto& c : cases) {
    put(c.opcode, {k(c.value), 14});
    put(Opcode::End, {k(Value{"fell"})});
    put(Opcode::End, {k(Value{"jumped"})});
    EXPECT_EQ(run(), c.jumps ? R"(string "jumped")" : R"(string "fell")") << testing::describe(c.value);
  }
}

TEST_F(MachineTest, OperatorsAndTypeTests) {
  struct Case {
    Opcode opcode;
    Value lhs;
    Operator o;
    Value rhs;
    std::string expected;
  };
  const std::vector<Case> cases{
      {Opcode::Operator, Value{7}, Operator::Plus, Value{2}, "integer 9"},
      {Opcode::Operator, Value{7}, Operator::Divide, Value{0}, "internal at 0/7: Division by zero error"},
      {Opcode::Operator, Value{"ab"}, Operator::Plus, Value{"c"}, R"(string "abc")"},
      // A joined string beyond the budget fails as an array beyond it does.
      {Opcode::Operator, Value{std::string(max_string_bytes, 'a')}, Operator::Plus, Value{"b"},
       "value-error at 0/7: Not enough memory for the string - too large"},
      {Opcode::OperatorValidated, Value{"a"}, Operator::Plus, Value{1},
       "runtime at 0/6: Invalid operator '+' for operand types 'string' and 'integer'"},
      {Opcode::OperatorValidated, Value{1.5}, Operator::Less, Value{2}, "bool true"},
  };
  for (const auto& c : cases) {
    put(c.opcode, {t(0).location, k(c.lhs), op(c.o), k(c.rhs)});
    put(Opcode::End, {t(0).location});
    EXPECT_EQ(run(), c.expected);
  }
  struct TypeCase {
    Opcode opcode;
    Value value;
    std::string expected;
  };
  const std::vector<TypeCase> types{
      {Opcode::IsType, Value{ElementRef{wheel}}, "bool true"},
      {Opcode::HasType, Value{1}, "bool false"},
      {Opcode::TypeTest, Value{1}, "bool false"},
      {Opcode::TypeCast, Value{ElementRef{wheel}}, "element Model::Car::wheel"},
      {Opcode::MetaCast, Value{1}, "null"},
  };
  for (const auto& c : types) {
    put(c.opcode, {t(0).location, k(c.value), k(Value{ElementRef{car}})});
    put(Opcode::End, {t(0).location});
    EXPECT_EQ(run(), c.expected) << opcode_name(c.opcode);
  }
  // The type operand must be a type element.
  put(Opcode::IsType, {t(0).location, k(1), k(2)});
  put(Opcode::End, {t(0).location});
  EXPECT_EQ(run().substr(0, 14), "internal at 0/");
}

TEST_F(MachineTest, SequencesAndIndexing) {
  struct Case {
    Value sequence;
    Value index;
    std::string expected;
  };
  const std::vector<Case> indexed{
      {Value::from_range(5, 8), Value{1}, "integer 5"},
      {Value::from_range(5, 8), Value{3}, "integer 7"},
      {Value::from_range(5, 8), Value{0}, "index at 0/14: index out of bounds"},
      {Value::from_range(5, 8), Value{4}, "index at 0/14: index out of bounds"},
      {Value::from_range(5, 8), Value{1.0}, "type at 0/14: indexing expected integer"},
      {Value{9}, Value{1}, "integer 9"},
  };
  for (const auto& c : indexed) {
    put(Opcode::GetIndexed, {t(0).location, k(c.sequence), k(c.index)});
    put(Opcode::End, {t(0).location});
    EXPECT_EQ(run(), c.expected);
  }
  auto array = [](std::initializer_list<std::int64_t> items) {
    Value::Array out;
    for (auto i : items) out.emplace_back(i);
    return Value{std::move(out)};
  };
  const std::vector<Case> array_indices{
      {array({2, 3}), array({2, 1}), "integer 4"},
      {array({2, 3}), array({3, 1}), "index at 0/17: array index out of bounds"},
      {array({2, 3}), Value{1}, "value at 0/17: index dimensions don't match array dimensions"},
  };
  for (const auto& c : array_indices) {
    put(Opcode::GetArrayIndex, {t(0).location, k(c.sequence), k(c.index)});
    put(Opcode::End, {t(0).location});
    EXPECT_EQ(run(), c.expected);
  }
  // concat: consumes temporaries, copies the rest, flattens ranges and arrays.
  put(Opcode::Concat, {t(1).location, 3});
  trailing({k(1), k(Value::from_range(2, 4)), t(0).location});
  put(Opcode::End, {t(1).location});
  EXPECT_EQ(run({array({4, 5})}), "array [1, 2, 3, 4, 5]");
  EXPECT_EQ(machine.temporaries()[0].size(), 0);
  put(Opcode::Concat, {t(0).location, 1});
  trailing({k(Value{ElementRef{car}})});
  put(Opcode::End, {t(0).location});
  EXPECT_EQ(run(), "element Model::Car");
  put(Opcode::Concat, {t(0).location, 0});
  put(Opcode::End, {t(0).location});
  EXPECT_EQ(run(), "null");
  put(Opcode::Concat, {t(0).location, 1});
  trailing({k(Value{MultiplicityBounds{1, std::nullopt}})});
  put(Opcode::End, {t(0).location});
  EXPECT_EQ(run(), "value-error at 0/13: Trying to concat unbounded range");
}

TEST_F(MachineTest, BuiltinsMembersAndMetadata) {
  auto size = *lookup_builtin_function("Any", "size");
  put(Opcode::CallBuiltin, {t(0).location, size});
  trailing({k(Value::from_range(1, 4))});
  put(Opcode::End, {t(0).location});
  EXPECT_EQ(run(), "integer 3");
  put(Opcode::CallBuiltin, {t(0).location, 55});
  put(Opcode::End, {t(0).location});
  EXPECT_EQ(run().substr(0, 16), "internal at 0/20");
  // Members of values: of a built-in value, and through a non-feature.
  put(Opcode::GetMemberFeature, {t(0).location, k(1), k(Value{ElementRef{wheel}})});
  put(Opcode::End, {t(0).location});
  EXPECT_EQ(run(), "type at 0/16: Built-in data types have no member features");
  put(Opcode::GetMemberFeature, {t(0).location, k(Value{ElementRef{car}}), k(Value{ElementRef{car}})});
  put(Opcode::End, {t(0).location});
  EXPECT_EQ(run(), "type at 0/16: non-feature member is not accessible");
  put(Opcode::GetMemberFeature, {t(0).location, k(Value{ElementRef{car}}), k(Value{ElementRef{wheel}})});
  put(Opcode::End, {t(0).location});
  EXPECT_EQ(run(), "element Model::Car::wheel");
  put(Opcode::GetAnnotatedElements, {t(0).location, k(1)});
  put(Opcode::End, {t(0).location});
  EXPECT_EQ(run(), "type at 0/18: Cannot get annotated elements of non-metadata value.");
  put(Opcode::GetMetadata, {t(0).location, k(Value{ElementRef{car}})});
  put(Opcode::End, {t(0).location});
  EXPECT_EQ(run(), "null");
}

TEST_F(MachineTest, AddressFaults) {
  put(Opcode::End, {AddressPointer::make(AddressMode::Constant, 3).location});
  EXPECT_EQ(run(), "internal at 0/21: constant pointer is out of range");
  // n arguments: reading temporary n fails, writing it creates it.
  put(Opcode::GetIndexed, {t(5).location, t(2).location, k(1)});
  EXPECT_EQ(run({Value{1}, Value{2}}), "internal at 0/14: temporary pointer is out of range");
  put(Opcode::Assign, {t(2).location, k(3)});
  put(Opcode::Concat, {t(3).location, 3});
  trailing({t(0).location, t(1).location, t(2).location});
  put(Opcode::End, {t(3).location});
  EXPECT_EQ(run({Value{1}, Value{2}}), "array [1, 2, 3]");
  // A second run sees only its own arguments.
  put(Opcode::End, {t(0).location});
  EXPECT_EQ(run({Value{"again"}}), R"(string "again")");
  EXPECT_EQ(machine.temporaries().size(), 1u);
  put(Opcode::Noop, {});
  put(Opcode::Assign, {k(1), k(2)});
  EXPECT_EQ(run(), "internal at 1/1: cannot load constant value as mutable");
  // Spaces 6 to 15 are never written: reading one fails.
  put(Opcode::End, {0x70000000});
  EXPECT_EQ(run(), "internal at 0/21: invalid address space 7");
  // Without self, space 0 reads null.
  put(Opcode::End, {self_location.location});
  EXPECT_EQ(run(), "null");
  // An entry that the script does not know.
  put(Opcode::End, {k(1)});
  script.append_code(code);
  code.clear();
  EXPECT_EQ(describe_run(machine.execute(script, ElementRef{car}, {})),
            "internal at 0/255: invalid entry point 'self'");
}

TEST_F(MachineTest, EvaluatingNothingStoresNull) {
  put(Opcode::EvaluateFeature, {t(0).location, k(Value{}), t(1).location, self_location.location});
  put(Opcode::End, {t(0).location});
  EXPECT_EQ(run(), "null");
  put(Opcode::EvaluateFeature, {t(0).location, k(1), t(1).location, self_location.location});
  put(Opcode::End, {t(0).location});
  EXPECT_EQ(run(), "internal at 0/19: cannot evaluate built-in data type");
}

TEST_F(MachineTest, NestedEvaluationOfTwoFeatures) {
  Expression& one = reader.read_as_value("1");
  Expression& two = reader.read_as_value("2");
  auto feature_of = [](Expression& e) -> const Feature& {
    return *feature_with_value(static_cast<const FeatureValue&>(*e.parent_element()));
  };
  const Feature& f1 = feature_of(one);
  const Feature& f2 = feature_of(two);
  gen.begin_feature(ElementRef{f1});
  gen.write_end(gen.make_constant(Value{1}));
  gen.begin_feature(ElementRef{f2});
  gen.write_end(gen.make_constant(Value{2}));
  gen.begin_feature(ElementRef{car});
  std::pmr::vector<std::byte> entry;
  append_instruction(
      entry, Opcode::EvaluateFeature,
      {t(0).location, k(Value{ElementRef{f1}, ElementRef{f2}}), t(1).location, self_location.location});
  append_instruction(entry, Opcode::EvaluateFeature,
                     {t(2).location, k(Value{ElementRef{wheel}}), t(3).location, self_location.location});
  append_instruction(entry, Opcode::Concat, {t(4).location, 2});
  append_u32(entry, t(0).location);
  append_u32(entry, t(2).location);
  append_instruction(entry, Opcode::End, {t(4).location});
  script.append_code(entry);
  gen.write_end(gen.make_constant(Value{}));
  // The values 1 and 2, then a feature without value that stands for itself.
  EXPECT_EQ(describe_run(machine.execute(script, ElementRef{car}, {})), "array [1, 2, Model::Car::wheel]");

  // A feature of another document without an environment.
  Script other;
  ByteCodegen other_gen{other};
  other_gen.begin_feature(ElementRef{car});
  std::pmr::vector<std::byte> code_of_other;
  append_instruction(code_of_other, Opcode::EvaluateFeature,
                     {t(0).location, other_gen.make_constant(Value{ElementRef{f1}}).pointer.location,
                      t(1).location, self_location.location});
  append_instruction(code_of_other, Opcode::End, {t(0).location});
  other.append_code(code_of_other);
  other_gen.write_end(other_gen.make_constant(Value{}));
  EXPECT_EQ(describe_run(machine.execute(other, ElementRef{car}, {})),
            "internal at 0/19: script for feature has not been compiled yet");
}

// A nested value is seen from the object in which its feature was found: its item at the feature's
// position is the nested `self` when it is a type; an item that is no type leaves the caller's `self`.
TEST_F(MachineTest, NestedEvaluationSeesTheObjectAsSelf) {
  Expression& itself = reader.read_as_value("1");
  const Feature& me = *feature_with_value(static_cast<const FeatureValue&>(*itself.parent_element()));
  gen.begin_feature(ElementRef{me});
  gen.write_end(gen.make_self());
  gen.begin_feature(ElementRef{car});
  std::pmr::vector<std::byte> entry;
  const auto features = k(Value{ElementRef{me}, ElementRef{me}});
  append_instruction(
      entry, Opcode::EvaluateFeature,
      {t(0).location, features, t(1).location, k(Value{ElementRef{vehicle}, ElementRef{wheel}})});
  append_instruction(entry, Opcode::EvaluateFeature, {t(2).location, features, t(3).location, k(Value{1})});
  append_instruction(entry, Opcode::Concat, {t(4).location, 2});
  append_u32(entry, t(0).location);
  append_u32(entry, t(2).location);
  append_instruction(entry, Opcode::End, {t(4).location});
  script.append_code(entry);
  gen.write_end(gen.make_constant(Value{}));
  EXPECT_EQ(describe_run(machine.execute(script, ElementRef{car}, {})),
            "array [Model::Vehicle, Model::Car::wheel, Model::Car, Model::Car]");
}

TEST_F(MachineTest, NestingIsBoundedAndFailedAppendsAreReported) {
  // A feature whose value evaluates itself nests until the bound.
  Expression& itself = reader.read_as_value("1");
  const Feature& f = *feature_with_value(static_cast<const FeatureValue&>(*itself.parent_element()));
  gen.begin_feature(ElementRef{f});
  std::pmr::vector<std::byte> body;
  append_instruction(body, Opcode::EvaluateFeature,
                     {t(0).location, k(Value{ElementRef{f}}), t(1).location, self_location.location});
  append_instruction(body, Opcode::End, {t(0).location});
  script.append_code(body);
  gen.write_end(gen.make_constant(Value{}));
  auto deep = machine.execute(script, ElementRef{f}, {});
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind, "internal");
  EXPECT_EQ(deep.error().message,
            fmt::format("nested feature evaluations deeper than {}", Machine::max_activation_depth));

  // The second value cannot be appended to the first: an unbounded range.
  Script two;
  ByteCodegen writer{two};
  Expression& first = reader.read_as_value("1");
  Expression& second = reader.read_as_value("2");
  const Feature& f1 = *feature_with_value(static_cast<const FeatureValue&>(*first.parent_element()));
  const Feature& f2 = *feature_with_value(static_cast<const FeatureValue&>(*second.parent_element()));
  writer.begin_feature(ElementRef{f1});
  writer.write_end(writer.make_constant(Value{1}));
  writer.begin_feature(ElementRef{f2});
  writer.write_end(writer.make_constant(Value{MultiplicityBounds{1, std::nullopt}}));
  writer.begin_feature(ElementRef{car});
  std::pmr::vector<std::byte> entry;
  append_instruction(
      entry, Opcode::EvaluateFeature,
      {t(0).location, writer.make_constant(Value{ElementRef{f1}, ElementRef{f2}}).pointer.location,
       t(1).location, self_location.location});
  append_instruction(entry, Opcode::End, {t(0).location});
  two.append_code(entry);
  writer.write_end(writer.make_constant(Value{}));
  auto appended = machine.execute(two, ElementRef{car}, {});
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error().kind, "value-error");
  EXPECT_EQ(appended.error().opcode, 19);
}

TEST_F(MachineTest, ExpressionsRunBothWays) {
  // `self` is a run-time operand in compile mode, so these become code. Folded directly with the
  // entry as self, and run by the machine for the entry, they must agree.
  const std::vector<std::string_view> texts{
      "@Vehicle",
      "if @Vehicle ? 1 else 2",
      "istype Car or false",
      "(as Vehicle) ?? 5",
      "(1, hastype Car)#(2)",
      "1 istype Integer and @Car",
      "(1, 2, 3)#(2) + 1",
      "not (@Car)",
  };
  Machine runner{
      MachineOptions{std::shared_ptr<const stdlib::Cached>(cached.get(), [](const stdlib::Cached*) {}), {}}};
  for (std::string_view text : texts) {
    Expression& e = reader.read_as_value(text);
    auto direct = compiler->evaluate_to_report(e, {.scope = &e, .stdlib = cached.get()});
    ASSERT_TRUE(direct.value) << text;
    Script compiled;
    ByteCodegen writer{compiled};
    ASSERT_TRUE(compiler->compile(writer, e, {.stdlib = cached.get()}, {})) << text;
    EXPECT_EQ(describe_run(runner.execute(compiled, ElementRef{e}, {})), testing::describe(*direct.value))
        << text;
  }
}

}  // namespace
}  // namespace norvex::sysml::vm
