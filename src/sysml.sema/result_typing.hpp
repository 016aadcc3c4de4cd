#pragma once
// Result typing: the type of an expression's result, inferred from the resolved model. A literal is
// typed by the scalar type of the standard library that matches it, an operator expression by a rule of
// its operator (the numeric rule for arithmetic), an invocation of a standard-library function by the
// rule that `library_function_rules` gives its name, and any other expression by its result parameter.
// The post transformations store the typing in the expression (`cached_result_type`); every reader goes
// through `result_typing_of`, which reads that stored typing only once the expression is `cached`, so a
// link left from an earlier pass is never read.
//
// A typing is empty, a type, or a type guard: the type that a classification test tests for, which every
// reader takes as `ScalarValues::Boolean` except the selection rule of `.?`.
//
// Also here: `destroy_value_vector`, which disposes of the values that evaluations produce.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fs/function_ref.hpp"
#include "sysml.model/operator_names.hpp"
#include "sysml.model/types/expression.hpp"

namespace norvex::sysml {
class Element;
class Expression;
class InstantiationExpression;
class Type;
namespace stdlib {
class Cached;
}
namespace vm {
class Value;
}
}  // namespace norvex::sysml

namespace norvex::sysml::sema {

// Whether a feature reference expression stands for what it references.
enum class TransparentRef : std::uint8_t { off = 0, on = 1 };

// How an invocation of a named standard-library function is typed: the inference mode (0 argument type
// or collection elements, 1 referent, 2 chosen by the owning package, 4 an operator's rule, 5 a numeric
// variant), its parameter (operator, argument position or variant), the flag 255 of the plain argument
// form of mode 0, and the package group that must name the function's owning package (255: none).
struct LibraryFunctionRule {
  std::uint8_t parameter = 0;
  std::uint8_t flag = 0;
  std::uint8_t mode = 0;
  std::uint8_t group = 0;
  friend bool operator==(const LibraryFunctionRule&, const LibraryFunctionRule&) = default;
};

// The rule of a function name, from the table built once on first use; null for other names.
const LibraryFunctionRule* library_function_rule(std::string_view name);
// The package names of a group (0 to 17) and of the per-package groups of mode 2 (0 to 3).
std::span<const std::string_view> library_package_group(std::uint8_t group);
std::span<const std::string_view> per_package_group(std::uint8_t group);

// The typing of a type: of an expression, its stored typing once it is `cached` (in the transparent
// mode a feature reference expression stands for its referent), else `generic_result_typing`; of a
// function-like type, `function_result_typing`; of any other type, the type itself.
ResultTyping result_typing_of(const Type& type, TransparentRef mode = TransparentRef::off);
// From the model alone: the own result parameter, else the typing of the result expression, else the
// result parameter inherited from the supertypes, else empty.
ResultTyping generic_result_typing(const Expression& expression);
// The same for functions, predicates and the function-like definitions and usages.
ResultTyping function_result_typing(const Type& function);

// A typing taken as a type: a guard stands for `ScalarValues::Boolean` (null when the cache lacks it).
Type* as_type(ResultTyping typing, const stdlib::Cached* cache);

// The input arguments of an invocation (for a constructor expression, those of its result): the value
// expressions of the owned features with direction in or inout that have one, in member order.
// `visit` answers whether to go on; returns false when a visit stopped the walk.
bool for_each_argument(const InstantiationExpression& expression, fs::FunctionRef<bool(Expression&)> visit);
// The first two arguments.
struct FirstArguments {
  std::array<Expression*, 2> items{};
  std::size_t count = 0;
  Expression* operator[](std::size_t i) const { return i < count ? items[i] : nullptr; }
};
FirstArguments arguments_of(const InstantiationExpression& expression);

// The typing of the first argument from position `first` to `last` (-2: to the end) that is usable: not
// a null expression, and with a typing that is a guard or a type that is not a null expression.
ResultTyping infer_from_argument(const InstantiationExpression& expression, int first, int last,
                                 TransparentRef mode);

// The position of the type, or of the most specific listed type among its supertypes that are features
// or data types (the walk does not go above a listed type), in the list; nothing when none is met.
std::optional<std::size_t> find_listed_supertype(const Type& type, std::span<const Type* const> list);

// A promotion by the first argument's type: the result type at the position that `find_listed_supertype`
// finds among the argument types, else the default, else Boolean for a guard, else the argument's type.
struct TypePromotion {
  const Type* fallback = nullptr;
  std::span<const Type* const> argument_types;
  std::span<const Type* const> result_types;
};
ResultTyping promote_by_argument(const InstantiationExpression& expression, const stdlib::Cached* cache,
                                 const TypePromotion& promotion);

// Which argument supplies each operand of the numeric rule (under `reduce`, both are argument 0).
using OperandRemap = std::optional<std::array<std::uint8_t, 2>>;

// The typing of an operator expression (or an invocation typed like one) by its operator.
ResultTyping operator_result_typing(const InstantiationExpression& expression, Operator op,
                                    const stdlib::Cached* cache, OperandRemap remap = std::nullopt);
ResultTyping select_result_typing(const InstantiationExpression& expression, const stdlib::Cached* cache);
ResultTyping collect_result_typing(const InstantiationExpression& expression, const stdlib::Cached* cache);
// The typing of an invocation of `invoked`: the rule of a standard-library function when one applies
// and gives a typing, else `result_typing_of` the invoked type.
ResultTyping invocation_result_typing(const InstantiationExpression& expression, const Type& invoked,
                                      const stdlib::Cached* cache);

// The class of arithmetic operands: 0 ScalarValue, 1 Boolean, 2 String, 3 NumericalValue, 4 Number,
// 5 Complex, 6 Real, 7 Rational, 8 Integer, 9 Natural, 10 Positive, 11 TensorQuantityValue,
// 12 TensorMeasurementReference; among 3 to 10 a higher class is a more specific type.
using NumericClass = std::optional<std::uint8_t>;
// The class of the result of the operator over operands of the given classes (`operands` of them).
NumericClass numeric_result_class(Operator op, std::size_t operands, NumericClass a, NumericClass b);

// Destroys the values in order (nested arrays too, without recursion) and releases the storage; the
// vector is empty afterwards.
void destroy_value_vector(std::vector<vm::Value>& values);

}  // namespace norvex::sysml::sema
