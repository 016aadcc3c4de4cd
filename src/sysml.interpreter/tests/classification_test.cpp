#include "sysml.interpreter/classification.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sysml.interpreter/byte_codegen.hpp"
#include "sysml.interpreter/detail/compiler_internal.hpp"
#include "sysml.interpreter/tests/compiler_fixture.hpp"

namespace norvex::sysml::vm {
namespace {

using testing::array;
using testing::describe;
using testing::range;
using testing::unbounded;

class ClassificationTest : public testing::CompilerFixture {
 protected:
  Feature& a = named<Feature>("a");
  Feature& b = named<Feature>("b");
  Feature& c = named<Feature>("c");

  void SetUp() override {
    CompilerFixture::SetUp();
    sysml::testing::relate(a, car, Types::FeatureTyping);
    sysml::testing::relate(b, vehicle, Types::FeatureTyping);
    sysml::testing::relate(c, car, Types::FeatureTyping);
  }
};

TEST_F(ClassificationTest, KernelsOverSequences) {
  const stdlib::Cached& library = *cached;
  Value empty{Value::Array{}};
  EXPECT_TRUE(is_type_all(empty, integer, library));
  EXPECT_TRUE(has_type_all(empty, integer, library));
  EXPECT_FALSE(type_test_any(empty, integer, library));
  EXPECT_TRUE(type_cast(empty, integer, library).is_null());
  EXPECT_FALSE(is_type_all(Value{}, integer, library));
  EXPECT_FALSE(type_test_any(Value{}, integer, library));

  Value pair{ElementRef{a}, ElementRef{b}};
  Value triple{ElementRef{a}, ElementRef{b}, ElementRef{c}};
  EXPECT_FALSE(is_type_all(pair, car, library));
  EXPECT_TRUE(is_type_all(pair, vehicle, library));
  EXPECT_FALSE(has_type_all(pair, vehicle, library));
  EXPECT_TRUE(type_test_any(pair, car, library));
  EXPECT_EQ(describe(type_cast(pair, car, library)), describe(Value{ElementRef{a}}));
  EXPECT_EQ(describe(type_cast(triple, car, library)), describe(Value{ElementRef{a}, ElementRef{c}}));
  EXPECT_EQ(describe(type_cast(triple, vehicle, library)), describe(triple));
  EXPECT_TRUE(type_cast(pair, integer, library).is_null());
  EXPECT_EQ(describe(type_cast(array({1, "x", 2}), integer, library)), "array [1, 2]");
  EXPECT_EQ(describe(type_cast(range(1, 3), integer, library)), "range [1..3]");
}

TEST_F(ClassificationTest, ItemsByPosition) {
  struct Case {
    Value value;
    std::int64_t index;
    std::string expected;
  };
  const std::vector<Case> cases{
      {Value{}, 0, "none"},
      {Value{5}, 0, "integer 5"},
      {Value{5}, 1, "none"},
      {Value{5}, -1, "none"},
      {range(3, 5), 2, "integer 5"},
      {range(3, 5), 3, "none"},
      {range(5, 3), 0, "none"},
      {unbounded(3), 1000, "integer 1003"},
      {unbounded(testing::max64 - 1), 0, "integer 9223372036854775806"},
      {unbounded(testing::max64 - 1), 1, "none"},
      // From a negative lower bound more integers follow than a signed count holds.
      {unbounded(-5), 0, "integer -5"},
      {unbounded(testing::min64), testing::max64, "integer -1"},
      {array({1, "a"}), 1, R"(string "a")"},
      {Value{ElementRef{a}, ElementRef{b}}, 1, describe(Value{ElementRef{b}})},
  };
  for (const auto& k : cases) {
    auto item = sequence_item(k.value, k.index);
    EXPECT_EQ(item ? describe(*item) : "none", k.expected) << describe(k.value) << " at " << k.index;
  }
}

TEST_F(ClassificationTest, FlatArrayIndex) {
  struct Case {
    Value dimensions;
    Value indices;
    std::string expected;
  };
  const std::vector<Case> cases{
      {array({2, 3}), array({2, 1}), "4"},
      {array({2, 3}), array({1, 1}), "1"},
      {array({2, 3}), array({2, 3}), "6"},
      {Value{4}, Value{3}, "3"},
      {array({2, 3}), array({3, 1}), "index: array index out of bounds"},
      {array({2, 3}), array({0, 1}), "index: array index out of bounds"},
      {array({2, 3}), array({1.5, 1}), "type: array indices must be integer sequences"},
      {array({2.0, 3}), array({1, 1}), "type: dimensions must be integer sequences"},
      {array({2, 3}), Value{1}, "value: index dimensions don't match array dimensions"},
  };
  for (const auto& k : cases) {
    auto position = flat_array_index(k.dimensions, k.indices);
    EXPECT_EQ(position ? std::to_string(*position)
                       : fmt::format("{}: {}", position.error().code, position.error().message),
              k.expected)
        << describe(k.dimensions) << " " << describe(k.indices);
  }
}

TEST_F(ClassificationTest, ArgumentsOfClassificationExpressions) {
  Expression& with_operand = reader.read("1 istype Integer");
  auto arguments = classification_arguments(with_operand);
  ASSERT_NE(arguments.operand, nullptr);
  EXPECT_EQ(arguments.operand->type_id(), Types::LiteralInteger);
  EXPECT_EQ(arguments.type, &integer);
  EXPECT_EQ(classification_arguments(reader.read("@Car")), (ClassificationArguments{nullptr, &car}));
  auto& untyped = reader.make_classification(Operator::As, &reader.read("1"), nullptr);
  EXPECT_EQ(classification_arguments(untyped).type, nullptr);
  // A second operand-like parameter ends the walk and carries the type.
  auto& twice = reader.make_operator(Operator::IsType, {&reader.read("1"), &reader.read("2")});
  EXPECT_EQ(classification_arguments(twice).type, nullptr);
  EXPECT_EQ(classification_arguments(reader.make_operator(Operator::IsType, {})),
            (ClassificationArguments{}));
}

TEST_F(ClassificationTest, MetadataOfAnElement) {
  std::vector<Value> out;
  collect_metadata_to(out, a, *cached);
  EXPECT_TRUE(out.empty());  // no metaclass of Feature in this library
  collect_metadata_to(out, causations, stdlib::Cached{});
  EXPECT_TRUE(out.empty());

  // Metadata written before the declaration, then in the body, then the bound metaclass.
  auto& owned = doc->create<MetadataUsage>();
  sysml::testing::add_member(causations, owned, Types::OwningMembership);
  auto& prefix = doc->create<MetadataUsage>();
  RelatedElementsAdapter<Namespace::PrefixesContainer>{causations, causations.prefixes()}.push_back(
      prefix, Types::OwningMembership);
  sysml::testing::add_member(causations, doc->create<AttributeUsage>(), Types::FeatureMembership);
  collect_metadata_to(out, causations, *cached);
  std::vector<std::string> shown;
  for (const Value& v : out) shown.push_back(describe(v));
  EXPECT_EQ(shown,
            (std::vector<std::string>{describe(Value{ElementRef{prefix}}), describe(Value{ElementRef{owned}}),
                                      fmt::format("metaclass <Metaclass of {}>", element_path(causations))}));
}

// The loop's commands, one at a time, on a compiler whose stacks the test sets up.
class CommandTest : public testing::CompilerFixture {
 protected:
  detail::CompilerState& state = detail::Internal::state(*compiler);
  NullCodegen null_codegen;
  CompilationReport report;

  void SetUp() override {
    CompilerFixture::SetUp();
    state.codegen = &null_codegen;
    state.stdlib = cached.get();
    state.failed = false;
    state.sink = {
        &report, [](void* data, std::span<const Element* const>, DiagnosticArgs& args,
                    fmt::string_view format, fmt::format_args arguments) {
          static_cast<CompilationReport*>(data)->diagnostics.push_back(args.to_diagnostic(format, arguments));
        }};
    state.operand_stack.clear();
    state.element_stack.assign({doc->root()});
  }

  // Runs the command on [slot, the operands] and describes what it left.
  std::string run(detail::CompileCommand command, std::vector<detail::CompilerValue> operands) {
    state.failed = false;
    report.diagnostics.clear();
    state.operand_stack.clear();
    state.command_stack.clear();
    detail::Internal::push_result_slot(state, {StaticKind::element, MultiplicityClass::any});
    for (auto& operand : operands) state.operand_stack.push(std::move(operand));
    detail::Internal::compile_loop(state, std::move(command));
    // What the command scheduled runs too.
    while (!state.failed && !state.command_stack.empty()) {
      detail::CompileCommand next = std::move(state.command_stack.peek());
      state.command_stack.pop_n(1);
      detail::Internal::compile_loop(state, std::move(next));
    }
    if (state.failed) return testing::outcome(std::nullopt, report.diagnostics);
    EXPECT_EQ(state.operand_stack.size(), 1u);
    const auto& top = state.operand_stack.peek();
    return top.is_value() ? describe(top.as_value()) : "operand";
  }

  static detail::CompilerValue value(Value v) { return detail::CompilerValue{std::move(v)}; }
};

TEST_F(CommandTest, BuiltinCalls) {
  auto id = [](std::string_view name) { return *lookup_builtin_function("Test", name); };
  EXPECT_EQ(run(detail::command::CallBuiltin{id("sqrt"), 1}, {value(4)}), "rational 2");
  EXPECT_EQ(run(detail::command::CallBuiltin{id("size"), 1}, {value(array({1, 2, 3}))}), "integer 3");
  EXPECT_EQ(run(detail::command::CallBuiltin{id("sqrt"), 1}, {value("x")}),
            "no value | error type-error: Invalid type 'string' for argument 1, expected 'rational'");
  EXPECT_EQ(run(detail::command::CallBuiltin{id("rat"), 2}, {value(1), value(0)}),
            "no value | error value-error: Argument `y` cannot be 0");

  // Run-time arguments become an instruction; parameters left out are passed as null.
  Script script;
  ByteCodegen gen{script};
  state.codegen = &gen;
  auto t = [&] {
    return detail::CompilerValue{gen.allocate_temporary({StaticKind::integer, MultiplicityClass::one})};
  };
  EXPECT_EQ(run(detail::command::CallBuiltin{id("excludingAt"), 2}, {t(), value(1)}), "operand");
  gen.write_end(state.operand_stack.peek().as_address());
  EXPECT_EQ(
      script.to_string().value(),
      "call_builtin temp[0x0000001] = excludingAt(temp[0x0000000], 1, null)\n== end -> temp[0x0000001] ==\n");
  EXPECT_EQ(gen.temporary_count(), 1u);
}

TEST_F(CommandTest, SequencesTooLongForTheirInstructionAreRefused) {
  Script script;
  ByteCodegen gen{script};
  state.codegen = &gen;
  std::vector<detail::CompilerValue> items(0x10000, detail::CompilerValue{gen.make_self()});
  EXPECT_EQ(run(detail::command::Concatenate{0x10000}, items),
            "no value | error internal: Internal error: a sequence of more than 65535 run-time items");
  EXPECT_TRUE(script.code().empty());
  items.pop_back();
  EXPECT_EQ(run(detail::command::Concatenate{0xFFFF}, items), "operand");
  EXPECT_EQ(script.code().size(), 7u + 4u * 0xFFFF);
}

TEST_F(CommandTest, IndexingThroughLibraryCollections) {
  auto& ordered = library.add({"Collections", "OrderedCollection"}, Types::Classifier).cast<Classifier>();
  library.add({"Collections", "Collection", "elements"}, Types::Feature);
  stdlib::Cached with_collections{library};
  state.stdlib = &with_collections;
  auto& list = named<Feature>("list");
  sysml::testing::relate(list, ordered, Types::FeatureTyping);
  auto& sequence = reader.read("1");
  // The collection's `elements` has no value in the list: the feature itself is the sequence.
  EXPECT_EQ(run(detail::command::IndexSelect{&sequence}, {value(1), value(Value{ElementRef{list}})}),
            "element Collections::Collection::elements");
  // A plain sequence goes straight to its item.
  state.command_stack.clear();
  state.operand_stack.clear();
  state.failed = false;
  detail::Internal::push_result_slot(state, {StaticKind::element, MultiplicityClass::any});
  state.operand_stack.push(value(1));
  state.operand_stack.push(value(array({7})));
  detail::Internal::compile_loop(state, detail::command::IndexSelect{&sequence});
  EXPECT_FALSE(state.failed);
  ASSERT_EQ(state.command_stack.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<detail::command::SequenceIndex>(state.command_stack.peek()));
}

}  // namespace
}  // namespace norvex::sysml::vm
