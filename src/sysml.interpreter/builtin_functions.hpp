#pragma once
// The 55 functions of the KerML standard library that the interpreter carries out itself: their
// constant table (name, result and parameter types, argument counts, calling wrapper), the sorted
// index of their name hashes by which a library function is recognised, the accessors by identifier,
// and the one built-in constant, `pi`.
//
// A wrapper takes one pointer per argument, checks the count against the arity, converts the
// arguments its row converts (real, integer or string; from the last to the first) and computes or
// delegates to `builtin/numeric` and `builtin/sequence`. Wrappers never throw and keep no state; all
// tables are constant data.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "basic_parser/node_ref.hpp"
#include "sysml.interpreter/error.hpp"
#include "sysml.interpreter/static_type.hpp"
#include "sysml.interpreter/value.hpp"

namespace norvex::sysml {
class Feature;
class Function;
}  // namespace norvex::sysml

namespace norvex::sysml::vm {

// Every built-in in table order: X(name), the row's identifier being its position.
#define NORVEX_VM_BUILTIN_FUNCTIONS(X) \
  X(ToString)                          \
  X(re)                                \
  X(im)                                \
  X(isZero)                            \
  X(isUnit)                            \
  X(abs)                               \
  X(arg)                               \
  X(ToComplex)                         \
  X(ToBoolean)                         \
  X(allTrue)                           \
  X(anyTrue)                           \
  X(max)                               \
  X(min)                               \
  X(product)                           \
  X(product1)                          \
  X(sum)                               \
  X(sum0)                              \
  X(rat)                               \
  X(sqrt)                              \
  X(floor)                             \
  X(round)                             \
  X(ToRational)                        \
  X(ToReal)                            \
  X(ToInteger)                         \
  X(Length)                            \
  X(Substring)                         \
  X(notEmpty)                          \
  X(isEmpty)                           \
  X(size)                              \
  X(includes)                          \
  X(excludes)                          \
  X(equals)                            \
  X(same)                              \
  X(includesOnly)                      \
  X(union)                             \
  X(intersection)                      \
  X(including)                         \
  X(includingAt)                       \
  X(excluding)                         \
  X(excludingAt)                       \
  X(subsequence)                       \
  X(head)                              \
  X(tail)                              \
  X(last)                              \
  X(deg) X(rad) X(sin) X(cos) X(tan) X(cot) X(arcsin) X(arccos) X(arctan) X(ToNatural) X(UnitBoundedReal)

// The row of a built-in in the table; 55 and above name none.
using BuiltinFunctionID = std::uint32_t;
using BuiltinConstantID = std::uint32_t;

// The arguments in parameter order; the values are only read. `excludingAt` and `subsequence` accept
// a null third pointer.
using BuiltinArguments = std::span<const Value* const>;
using BuiltinFunction = BuiltinResult (*)(BuiltinArguments arguments);

struct BuiltinFunctionInfo {
  std::string_view name;
  // Empty when the result depends on the arguments.
  std::optional<BuiltinType> result_type;
  // One entry per parameter (the arity); an empty entry is an untyped parameter.
  std::span<const std::optional<BuiltinType>> parameter_types;
  // The parameters whose type is given and required.
  std::uint64_t minimum_arguments;
  BuiltinFunction function;
};

namespace builtin {
#define NORVEX_VM_DECLARE_WRAPPER(name) BuiltinResult call_##name(BuiltinArguments arguments);
NORVEX_VM_BUILTIN_FUNCTIONS(NORVEX_VM_DECLARE_WRAPPER)
#undef NORVEX_VM_DECLARE_WRAPPER
}  // namespace builtin

inline constexpr std::size_t builtin_function_count_v = 55;

// The table, indexed by `BuiltinFunctionID`.
extern const std::array<BuiltinFunctionInfo, builtin_function_count_v> builtin_functions;

// (32-bit FNV-1 hash of the name, identifier), sorted by hash.
struct BuiltinIndexEntry {
  std::uint32_t hash;
  BuiltinFunctionID id;
};
extern const std::array<BuiltinIndexEntry, builtin_function_count_v> builtin_function_index;

// 32-bit FNV-1: multiply, then xor each byte.
constexpr std::uint32_t fnv1_hash(std::string_view text) noexcept {
  std::uint32_t h = 0x811c9dc5u;
  for (char c : text) {
    h *= 0x01000193u;
    h ^= static_cast<unsigned char>(c);
  }
  return h;
}

constexpr std::size_t builtin_function_count() noexcept { return builtin_function_count_v; }

// Empty answers for an identifier of 55 or more.
std::string_view builtin_function_name(BuiltinFunctionID id) noexcept;
std::optional<BuiltinType> builtin_function_result_type(BuiltinFunctionID id) noexcept;
std::span<const std::optional<BuiltinType>> builtin_function_argument_types(BuiltinFunctionID id) noexcept;
// (minimum, maximum) argument counts; the maximum is the arity.
std::pair<std::uint64_t, std::uint64_t> builtin_function_arity(BuiltinFunctionID id) noexcept;
std::optional<BuiltinFunction> builtin_function(BuiltinFunctionID id) noexcept;

// A function of a standard-library document whose name is one of the 55, unless its owner is named
// "CollectionFunctions".
std::optional<BuiltinFunctionID> lookup_builtin_function(NodeRef<const Function> function);
// The same for a type, which must be a function to be a built-in.
std::optional<BuiltinFunctionID> lookup_builtin_function(const Type& type);
// The same rule on the owner's name and the function's name alone.
std::optional<BuiltinFunctionID> lookup_builtin_function(std::string_view namespace_name,
                                                         std::string_view function_name);

// "{}" for equal bounds, "[{}..{}]" otherwise.
std::string format_arity(std::uint64_t minimum, std::uint64_t maximum);

inline constexpr std::size_t builtin_constant_count = 1;
// "pi" for 0, empty otherwise.
std::string_view builtin_constant_name(BuiltinConstantID id) noexcept;
// rational [1..1] for pi; element [0..*] otherwise.
BuiltinType builtin_constant_type(BuiltinConstantID id) noexcept;
// The rational pi for 0; null otherwise.
Value builtin_constant_value(BuiltinConstantID id) noexcept;
std::optional<BuiltinConstantID> lookup_builtin_constant(std::string_view name) noexcept;
// 0 for a feature named "pi" without owning type in a standard-library document.
std::optional<BuiltinConstantID> lookup_builtin_constant(NodeRef<const Feature> feature);

}  // namespace norvex::sysml::vm
