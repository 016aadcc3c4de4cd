#include <gtest/gtest.h>

#include <bit>
#include <set>

#include "sysml.interpreter/builtin_functions.hpp"
#include "sysml.interpreter/tests/interpreter_fixture.hpp"
#include "sysml.model/tests/model_fixture.hpp"

namespace norvex::sysml::vm {
namespace {

using namespace testing;

TEST(BuiltinTableTest, RowsAsDeclared) {
  struct Row {
    std::string_view name;
    std::uint64_t minimum;
    std::uint64_t maximum;
    const char* result;  // the printed static type of the result, or "-"
  };
  const Row rows[] = {
      {"ToString", 0, 1, "string"},
      {"re", 0, 1, "rational"},
      {"im", 0, 1, "rational"},
      {"isZero", 0, 1, "bool"},
      {"isUnit", 0, 1, "bool"},
      {"abs", 0, 1, "-"},
      {"arg", 0, 1, "rational"},
      {"ToComplex", 1, 1, "rational"},
      {"ToBoolean", 1, 1, "bool"},
      {"allTrue", 0, 1, "bool"},
      {"anyTrue", 0, 1, "bool"},
      {"max", 0, 2, "-"},
      {"min", 0, 2, "-"},
      {"product", 0, 1, "-"},
      {"product1", 0, 2, "-"},
      {"sum", 0, 1, "-"},
      {"sum0", 0, 2, "-"},
      {"rat", 2, 2, "rational"},
      {"sqrt", 1, 1, "rational"},
      {"floor", 1, 1, "integer"},
      {"round", 1, 1, "integer"},
      {"ToRational", 0, 1, "rational"},
      {"ToReal", 0, 1, "rational"},
      {"ToInteger", 0, 1, "integer"},
      {"Length", 1, 1, "integer"},
      {"Substring", 3, 3, "string"},
      {"notEmpty", 0, 1, "bool"},
      {"isEmpty", 0, 1, "bool"},
      {"size", 0, 1, "integer"},
      {"includes", 0, 2, "bool"},
      {"excludes", 0, 2, "bool"},
      {"equals", 0, 2, "bool"},
      {"same", 0, 2, "bool"},
      {"includesOnly", 0, 2, "bool"},
      {"union", 0, 2, "-"},
      {"intersection", 0, 2, "-"},
      {"including", 0, 2, "-"},
      {"includingAt", 1, 3, "-"},
      {"excluding", 0, 2, "-"},
      {"excludingAt", 1, 3, "-"},
      {"subsequence", 1, 3, "-"},
      {"head", 0, 1, "-"},
      {"tail", 0, 1, "-"},
      {"last", 0, 1, "-"},
      {"deg", 1, 1, "rational"},
      {"rad", 1, 1, "rational"},
      {"sin", 1, 1, "rational"},
      {"cos", 1, 1, "rational"},
      {"tan", 1, 1, "rational"},
      {"cot", 1, 1, "rational"},
      {"arcsin", 1, 1, "rational"},
      {"arccos", 1, 1, "rational"},
      {"arctan", 1, 1, "rational"},
      {"ToNatural", 0, 1, "integer"},
      {"UnitBoundedReal", 1, 1, "rational"},
  };
  ASSERT_EQ(std::size(rows), builtin_function_count());
  for (BuiltinFunctionID id = 0; id < builtin_function_count(); ++id) {
    const auto& row = rows[id];
    EXPECT_EQ(builtin_function_name(id), row.name);
    EXPECT_EQ(builtin_function_arity(id), (std::pair{row.minimum, row.maximum})) << row.name;
    EXPECT_EQ(builtin_function_argument_types(id).size(), row.maximum) << row.name;
    auto result = builtin_function_result_type(id);
    EXPECT_EQ(result ? format_static_type(result->static_type()) : "-", row.result) << row.name;
    EXPECT_EQ(lookup_builtin_function("Any", row.name), id);
  }
  // The end index of excludingAt and subsequence may be left out.
  EXPECT_FALSE(builtin_function_argument_types(39)[2]->required);
  EXPECT_TRUE(builtin_function_argument_types(37)[2]->required);

  EXPECT_EQ(builtin_function_name(55), "");
  EXPECT_TRUE(builtin_function_argument_types(55).empty());
  EXPECT_EQ(builtin_function_arity(55), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
  EXPECT_FALSE(builtin_function_result_type(55));
  EXPECT_FALSE(builtin_function(0xFFFFFFFF));
}

TEST(BuiltinTableTest, HashIndex) {
  EXPECT_EQ(fnv1_hash(""), 0x811c9dc5u);
  EXPECT_EQ(fnv1_hash("excluding"), 0x046d707cu);
  EXPECT_EQ(fnv1_hash("Length"), 0xfac2c695u);
  EXPECT_EQ(fnv1_hash("\xff"), 0x050c5de0u);  // bytes are unsigned
  EXPECT_EQ(builtin_function_index.front().id, 38u);
  EXPECT_EQ(builtin_function_index.back().id, 24u);
  std::set<BuiltinFunctionID> ids;
  for (std::size_t i = 0; i < builtin_function_index.size(); ++i) {
    ids.insert(builtin_function_index[i].id);
    EXPECT_EQ(builtin_function_index[i].hash, fnv1_hash(builtin_function_name(builtin_function_index[i].id)));
    if (i > 0) EXPECT_LT(builtin_function_index[i - 1].hash, builtin_function_index[i].hash);
  }
  EXPECT_EQ(ids.size(), 55u);
  // A name hashing above every stored hash, and one that only collides with "sum", are no built-ins.
  ASSERT_GT(fnv1_hash("capa"), builtin_function_index.back().hash);
  EXPECT_FALSE(lookup_builtin_function("P", "capa"));
  ASSERT_EQ(fnv1_hash("dqyhxju"), fnv1_hash("sum"));
  EXPECT_FALSE(lookup_builtin_function("P", "dqyhxju"));
  EXPECT_EQ(lookup_builtin_function("P", "sum"), 15u);
  EXPECT_FALSE(lookup_builtin_function("CollectionFunctions", "sum"));
  EXPECT_EQ(lookup_builtin_function("CollectionFunctionsX", "sum"), 15u);
  EXPECT_EQ(lookup_builtin_function("collectionFunctions", "sum"), 15u);
  EXPECT_FALSE(lookup_builtin_function("P", "Sum"));
}

TEST(BuiltinTableTest, ArityTextAndConstants) {
  EXPECT_EQ(format_arity(2, 2), "2");
  EXPECT_EQ(format_arity(1, 3), "[1..3]");
  EXPECT_EQ(format_arity(0, 1), "[0..1]");

  EXPECT_EQ(builtin_constant_count, 1u);
  EXPECT_EQ(builtin_constant_name(0), "pi");
  EXPECT_EQ(builtin_constant_name(1), "");
  EXPECT_EQ(std::bit_cast<std::uint64_t>(builtin_constant_value(0).get_rational()), 0x400921fb54442d18u);
  EXPECT_TRUE(builtin_constant_value(1).is_null());
  EXPECT_EQ(format_static_type(builtin_constant_type(0).static_type()), "rational");
  EXPECT_EQ(format_static_type(builtin_constant_type(1).static_type()), "[element...]");
  EXPECT_EQ(lookup_builtin_constant("pi"), 0u);
  EXPECT_FALSE(lookup_builtin_constant("Pi"));
  EXPECT_FALSE(lookup_builtin_constant("pi "));
}

TEST(BuiltinTableTest, WrappersCheckTheArgumentCount) {
  for (BuiltinFunctionID id = 0; id < builtin_function_count(); ++id) {
    auto arity = builtin_function_arity(id).second;
    auto function = *builtin_function(id);
    std::vector<Value> values(arity + 1, Value{1});
    std::vector<const Value*> pointers;
    for (const auto& v : values) pointers.push_back(&v);
    auto too_many = function(pointers);
    ASSERT_FALSE(too_many.has_value()) << builtin_function_name(id);
    EXPECT_EQ(describe(too_many.error()), "type-error: too many arguments") << builtin_function_name(id);
    pointers.resize(arity - 1);
    auto too_few = function(pointers);
    ASSERT_FALSE(too_few.has_value()) << builtin_function_name(id);
    EXPECT_EQ(describe(too_few.error()), "type-error: insufficient arguments") << builtin_function_name(id);
  }
  // The end index of excludingAt and subsequence may be a null pointer.
  Value x = array({1, 2, 3});
  Value start = 2;
  const Value* arguments[] = {&x, &start, nullptr};
  EXPECT_EQ(describe(builtin::call_excludingAt(arguments)), "array [1, 3]");
  EXPECT_EQ(describe(builtin::call_subsequence(arguments)), "array [2, 3]");
}

// Library functions are recognised by the tier of their document and the names of the function and
// its owner.
class BuiltinLookupTest : public sysml::testing::ModelTest {
 protected:
  Ref<SysMLDocument> library = sysml::testing::new_document("memory://library.kerml");
  Ref<SysMLDocument> project = sysml::testing::new_document("memory://project.sysml");

  void SetUp() override {
    ModelTest::SetUp();
    library->change_document_tier(DocumentTier::StandardLibrary);
  }

  Function& function(SysMLDocument& document, std::optional<std::string_view> package,
                     std::optional<std::string_view> name) {
    auto& owner = sysml::testing::add_new_member<Package>(*document.root());
    if (package) owner.set_declared_name(StringID(*package));
    auto& f = sysml::testing::add_new_member<Function>(owner);
    if (name) f.set_declared_name(StringID(*name));
    return f;
  }
};

TEST_F(BuiltinLookupTest, Functions) {
  auto look = [](Function& f) { return lookup_builtin_function(NodeRef<const Function>{f}); };
  EXPECT_EQ(look(function(*library, "DataFunctions", "sum")), 15u);
  EXPECT_EQ(look(function(*library, "Anything", "sum")), 15u);
  EXPECT_FALSE(look(function(*project, "DataFunctions", "sum")));
  EXPECT_FALSE(look(function(*library, "CollectionFunctions", "sum")));
  EXPECT_EQ(look(function(*library, "CollectionFunctionsX", "sum")), 15u);
  EXPECT_FALSE(look(function(*library, "DataFunctions", std::nullopt)));
  EXPECT_FALSE(look(function(*library, std::nullopt, "sum")));
  EXPECT_FALSE(look(function(*library, "DataFunctions", "dqyhxju")));
  // The form taking a type: a function is looked up, any other type is no built-in.
  EXPECT_EQ(lookup_builtin_function(static_cast<const Type&>(function(*library, "P", "max"))), 11u);
  auto& classifier = sysml::testing::add_new_member<Classifier>(*library->root());
  classifier.set_declared_name(StringID("max"));
  EXPECT_FALSE(lookup_builtin_function(static_cast<const Type&>(classifier)));
}

TEST_F(BuiltinLookupTest, Pi) {
  auto& pi = sysml::testing::add_new_member<Feature>(*library->root());
  pi.set_declared_name(StringID("pi"));
  EXPECT_EQ(lookup_builtin_constant(NodeRef<const Feature>{pi}), 0u);
  auto& other = sysml::testing::add_new_member<Feature>(*project->root());
  other.set_declared_name(StringID("pi"));
  EXPECT_FALSE(lookup_builtin_constant(NodeRef<const Feature>{other}));
  auto& owner = sysml::testing::add_new_member<Classifier>(*library->root());
  auto& owned = sysml::testing::add_new_member<Feature>(owner, Types::FeatureMembership);
  owned.set_declared_name(StringID("pi"));
  EXPECT_FALSE(lookup_builtin_constant(NodeRef<const Feature>{owned}));
}

}  // namespace
}  // namespace norvex::sysml::vm
