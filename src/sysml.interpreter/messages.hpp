#pragma once
// Every fixed message text and message format of the interpreter's values, operators and built-in
// functions, in one place: tests and callers match these texts exactly. Format strings are checked
// at compile time where they are used (fmt takes a constant string view).

#include <string_view>

namespace norvex::sysml::vm::messages {

// Error codes of the built-in functions.
inline constexpr std::string_view type_error = "type-error";
inline constexpr std::string_view value_error = "value-error";
inline constexpr std::string_view internal_error = "internal-error";

// Values: casts, flattening and concatenation.
inline constexpr std::string_view cast_error = "Cannot cast {} to {}";
inline constexpr std::string_view concat_unbounded_range = "Trying to concat unbounded range";
inline constexpr std::string_view array_too_large = "Not enough memory for the array - too large";
inline constexpr std::string_view string_too_large = "Not enough memory for the string - too large";
inline constexpr std::string_view concat_to_infinite_range = "Cannot concatenate to an infinite range";
inline constexpr std::string_view concat_infinite_ranges = "Cannot concatenate infinite ranges";
inline constexpr std::string_view metaclass_value = "<Metaclass of {}>";

// Operators.
inline constexpr std::string_view division_by_zero = "Division by zero error";
inline constexpr std::string_view modulo_by_zero = "Modulo by zero error";

// Call wrappers.
inline constexpr std::string_view too_many_arguments = "too many arguments";
inline constexpr std::string_view insufficient_arguments = "insufficient arguments";
inline constexpr std::string_view expected_boolean_text = "Expected `true` or `false` but got {:?}";
inline constexpr std::string_view zero_denominator = "Argument `y` cannot be 0";
inline constexpr std::string_view cot_undefined = "`cot` is undefined for angle {}";
inline constexpr std::string_view expected_unit_value = "`{}` expected a unit value but got {}";

// Numeric built-ins.
inline constexpr std::string_view expected_numerical_type = "Expected a numerical type but got {}";
inline constexpr std::string_view invalid_complex =
    "Invalid complex number string, expected `<number>` or `(<number>, <number>)`";
inline constexpr std::string_view unparsable_real_part = "Could not parse real part: {}";
inline constexpr std::string_view unparsable_imaginary_part = "Could not parse imaginary part: {}";
inline constexpr std::string_view imaginary_unsupported = "Imaginary numbers are not yet supported";
inline constexpr std::string_view unparsable_rational = "Could not parse rational: {}";
inline constexpr std::string_view x_expected_data_value = "Argument `x` expected a data value but got {}";
inline constexpr std::string_view y_expected_data_value = "Argument `y` expected a data value but got {}";
inline constexpr std::string_view expected_scalar_value = "expected scalar value but got {}";
inline constexpr std::string_view expected_scalar_values = "expected scalar value(s)";
inline constexpr std::string_view accumulate_unbounded_range = "cannot accumulate unbounded range";
inline constexpr std::string_view one_not_unit = "Expected `one` to be unit, instead got {}";
inline constexpr std::string_view zero_not_zero = "Expected `zero` to be 0, instead got {}";
inline constexpr std::string_view expected_string_or_scalar =
    "Expected a string or a scalar value, but got {}";
inline constexpr std::string_view not_finite_rational =
    "Could not convert {} to rational - value is not finite";
inline constexpr std::string_view negative_natural = "Cannot convert a negative integer to Natural";
inline constexpr std::string_view expected_string_or_integer =
    "Expected a string or an integer value but got {}";
inline constexpr std::string_view start_index_out_of_bounds = "Start index out of bounds";
inline constexpr std::string_view end_index_out_of_bounds = "End index out of bounds";
inline constexpr std::string_view end_below_start = "End index is lower than start index";

// Sequence built-ins.
inline constexpr std::string_view union_with_infinite_range =
    "Cannot union sequence with an infinite range {}";
inline constexpr std::string_view union_infinite_range =
    "Cannot union infinite range {} with another sequence";
inline constexpr std::string_view splice_into_infinite_range =
    "Cannot splice values into an infinite range {}";
inline constexpr std::string_view splice_infinite_range =
    "Cannot splice infinite range {} into another sequence";
inline constexpr std::string_view exclude_from_infinite_range =
    "Cannot exclude values from an infinite range {}";
inline constexpr std::string_view last_of_unbounded_range = "`last` is undefined on an unbounded range";

// Diagnostic codes of the compiler.
namespace codes {
using ::norvex::sysml::vm::messages::type_error;
using ::norvex::sysml::vm::messages::value_error;
inline constexpr std::string_view evaluation_error = "evaluation-error";
inline constexpr std::string_view reference_error = "reference-error";
inline constexpr std::string_view unsupported_type = "unsupported-type";
inline constexpr std::string_view unsupported_operator = "unsupported-operator";
inline constexpr std::string_view implicit_conversion = "implicit-conversion";
inline constexpr std::string_view integer_truncation = "integer-truncation";
inline constexpr std::string_view expression_error = "expression-error";
inline constexpr std::string_view index_error = "index-error";
inline constexpr std::string_view model_error = "model-error";
inline constexpr std::string_view internal = "internal";
}  // namespace codes

// The compiler's driver.
inline constexpr std::string_view unsupported_entry_point = "Unsupported compilation entry point '{}'";
inline constexpr std::string_view too_many_steps =
    "{} expression took too long, try increasing the evaluation step limit unless the expression contains "
    "infinite recursion";
inline constexpr std::string_view internal_error_with = "Internal error: {}";
inline constexpr std::string_view internal_unknown_error = "Internal error: unknown error";
inline constexpr std::string_view too_many_sequence_items = "a sequence of more than 65535 run-time items";

// The compile loop.
inline constexpr std::string_view value_truncated = "Value {} is truncated to {}";
inline constexpr std::string_view implicit_conversion = "Implicit conversion of {} to {}";
inline constexpr std::string_view unlinked_feature = "Cannot access values of an unlinked feature";
inline constexpr std::string_view unlinked_metadata = "Cannot access metadata of an unlinked element";
inline constexpr std::string_view compilation_unsupported = "{} compilation is not supported";
inline constexpr std::string_view invalid_binary_operator = "Invalid operator '{}' for types '{}' and '{}'";
inline constexpr std::string_view invalid_unary_operator = "Invalid operator '{}' for type '{}'";
inline constexpr std::string_view evaluation_failed = "Evaluation error: {}";
inline constexpr std::string_view invalid_argument_type = "Invalid type '{}' for argument {}, expected '{}'";
inline constexpr std::string_view non_integer_index = "Expected integer value as a sequence index but got {}";
inline constexpr std::string_view index_out_of_bounds = "Index {} is out of bounds for size {}";

// The operator handlers.
inline constexpr std::string_view wrong_operand_count = "Expected {} arguments for operator '{}' but got {}";
inline constexpr std::string_view not_model_level_evaluable = "Operator '{}' is not model-level evaluable";
inline constexpr std::string_view missing_type_argument =
    "Invalid classification expression - missing type argument";

// Feature access.
inline constexpr std::string_view builtin_has_no_members = "Built-in data types have no member features";
inline constexpr std::string_view nested_arrays = "Nested arrays are not supported";
inline constexpr std::string_view not_metadata_value = "Cannot get annotated elements of non-metadata value.";
inline constexpr std::string_view not_metadata_feature =
    "Cannot access annotated elements of non-metadata feature";
inline constexpr std::string_view runtime_reflection = "Cannot reflect a runtime value!";
inline constexpr std::string_view reflection_mismatch = "Cannot evaluate reflection to {} on {}";
inline constexpr std::string_view no_reflection = "No reflection associated with {}";
inline constexpr std::string_view non_features = "Non-features cannot be evaluated";
inline constexpr std::string_view chain_without_source = "Feature chain expression missing an operand";
inline constexpr std::string_view unlinked_member = "Cannot access values of an unlinked member";

// Invocations.
inline constexpr std::string_view unknown_callee = "Cannot call an unknown {}";
inline constexpr std::string_view wrong_argument_count = "Too {} arguments for {}, expected {} but got {}";
inline constexpr std::string_view nothing_to_evaluate =
    "Function '{}' has no result expression or return parameter to evaluate";
inline constexpr std::string_view constructor_without_result =
    "Constructor expression is missing return parameter";
inline constexpr std::string_view trigger_without_argument =
    "TriggerInvocationExpression is missing an argument.";

// The run-time operations on sequences and arrays, with their error kinds.
namespace kinds {
inline constexpr std::string_view type = "type";
inline constexpr std::string_view value = "value";
inline constexpr std::string_view index = "index";
}  // namespace kinds
inline constexpr std::string_view dimensions_mismatch = "index dimensions don't match array dimensions";
inline constexpr std::string_view dimensions_not_integers = "dimensions must be integer sequences";
inline constexpr std::string_view indices_not_integers = "array indices must be integer sequences";
inline constexpr std::string_view array_index_out_of_bounds = "array index out of bounds";

}  // namespace norvex::sysml::vm::messages
