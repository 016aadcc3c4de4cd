#include "sysml.interpreter/builtin_functions.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sysml.interpreter/builtin/numeric.hpp"
#include "sysml.interpreter/builtin/sequence.hpp"
#include "sysml.interpreter/detail/numbers.hpp"
#include "sysml.interpreter/messages.hpp"
#include "sysml.model/generated/class/feature.hpp"
#include "sysml.model/generated/class/function.hpp"

namespace norvex::sysml::vm {
namespace {

using Parameter = std::optional<BuiltinType>;

constexpr BuiltinType typed(StaticKind kind, bool required = true) {
  return {kind, MultiplicityClass::one, required, nullptr};
}
constexpr BuiltinType integer_type = typed(StaticKind::integer);
constexpr BuiltinType rational_type = typed(StaticKind::rational);
constexpr BuiltinType bool_type = typed(StaticKind::boolean);
constexpr BuiltinType string_type = typed(StaticKind::string);

constexpr std::array<Parameter, 1> untyped_1{};
constexpr std::array<Parameter, 2> untyped_2{};
constexpr std::array<Parameter, 1> rational_1{rational_type};
constexpr std::array<Parameter, 1> string_1{string_type};
constexpr std::array<Parameter, 2> integer_2{integer_type, integer_type};
constexpr std::array<Parameter, 3> substring_parameters{string_type, integer_type, integer_type};
constexpr std::array<Parameter, 3> including_at_parameters{Parameter{}, Parameter{}, integer_type};
// The end index may be left out.
constexpr std::array<Parameter, 3> positions_parameters{Parameter{}, integer_type,
                                                        typed(StaticKind::integer, false)};

constexpr std::uint64_t minimum_of(std::span<const Parameter> parameters) {
  return static_cast<std::uint64_t>(std::count_if(parameters.begin(), parameters.end(),
                                                  [](const Parameter& p) { return p && p->required; }));
}

constexpr BuiltinFunctionInfo row(std::string_view name, std::optional<BuiltinType> result,
                                  std::span<const Parameter> parameters, BuiltinFunction function) {
  return {name, result, parameters, minimum_of(parameters), function};
}

constexpr std::optional<BuiltinType> none{};

}  // namespace

constexpr std::array<BuiltinFunctionInfo, builtin_function_count_v> builtin_functions{{
    row("ToString", string_type, untyped_1, builtin::call_ToString),
    row("re", rational_type, untyped_1, builtin::call_re),
    row("im", rational_type, untyped_1, builtin::call_im),
    row("isZero", bool_type, untyped_1, builtin::call_isZero),
    row("isUnit", bool_type, untyped_1, builtin::call_isUnit),
    row("abs", none, untyped_1, builtin::call_abs),
    row("arg", rational_type, untyped_1, builtin::call_arg),
    row("ToComplex", rational_type, string_1, builtin::call_ToComplex),
    row("ToBoolean", bool_type, string_1, builtin::call_ToBoolean),
    row("allTrue", bool_type, untyped_1, builtin::call_allTrue),
    row("anyTrue", bool_type, untyped_1, builtin::call_anyTrue),
    row("max", none, untyped_2, builtin::call_max),
    row("min", none, untyped_2, builtin::call_min),
    row("product", none, untyped_1, builtin::call_product),
    row("product1", none, untyped_2, builtin::call_product1),
    row("sum", none, untyped_1, builtin::call_sum),
    row("sum0", none, untyped_2, builtin::call_sum0),
    row("rat", rational_type, integer_2, builtin::call_rat),
    row("sqrt", rational_type, rational_1, builtin::call_sqrt),
    row("floor", integer_type, rational_1, builtin::call_floor),
    row("round", integer_type, rational_1, builtin::call_round),
    row("ToRational", rational_type, untyped_1, builtin::call_ToRational),
    row("ToReal", rational_type, untyped_1, builtin::call_ToReal),
    row("ToInteger", integer_type, untyped_1, builtin::call_ToInteger),
    row("Length", integer_type, string_1, builtin::call_Length),
    row("Substring", string_type, substring_parameters, builtin::call_Substring),
    row("notEmpty", bool_type, untyped_1, builtin::call_notEmpty),
    row("isEmpty", bool_type, untyped_1, builtin::call_isEmpty),
    row("size", integer_type, untyped_1, builtin::call_size),
    row("includes", bool_type, untyped_2, builtin::call_includes),
    row("excludes", bool_type, untyped_2, builtin::call_excludes),
    row("equals", bool_type, untyped_2, builtin::call_equals),
    row("same", bool_type, untyped_2, builtin::call_same),
    row("includesOnly", bool_type, untyped_2, builtin::call_includesOnly),
    row("union", none, untyped_2, builtin::call_union),
    row("intersection", none, untyped_2, builtin::call_intersection),
    row("including", none, untyped_2, builtin::call_including),
    row("includingAt", none, including_at_parameters, builtin::call_includingAt),
    row("excluding", none, untyped_2, builtin::call_excluding),
    row("excludingAt", none, positions_parameters, builtin::call_excludingAt),
    row("subsequence", none, positions_parameters, builtin::call_subsequence),
    row("head", none, untyped_1, builtin::call_head),
    row("tail", none, untyped_1, builtin::call_tail),
    row("last", none, untyped_1, builtin::call_last),
    row("deg", rational_type, rational_1, builtin::call_deg),
    row("rad", rational_type, rational_1, builtin::call_rad),
    row("sin", rational_type, rational_1, builtin::call_sin),
    row("cos", rational_type, rational_1, builtin::call_cos),
    row("tan", rational_type, rational_1, builtin::call_tan),
    row("cot", rational_type, rational_1, builtin::call_cot),
    row("arcsin", rational_type, rational_1, builtin::call_arcsin),
    row("arccos", rational_type, rational_1, builtin::call_arccos),
    row("arctan", rational_type, rational_1, builtin::call_arctan),
    row("ToNatural", integer_type, untyped_1, builtin::call_ToNatural),
    row("UnitBoundedReal", rational_type, rational_1, builtin::call_UnitBoundedReal),
}};

namespace {

// The rows are those of NORVEX_VM_BUILTIN_FUNCTIONS, in its order.
constexpr bool rows_follow_the_list() {
  constexpr std::string_view names[] = {
#define NORVEX_VM_NAME(name) #name,
      NORVEX_VM_BUILTIN_FUNCTIONS(NORVEX_VM_NAME)
#undef NORVEX_VM_NAME
  };
  for (std::size_t i = 0; i < builtin_function_count_v; ++i)
    if (builtin_functions[i].name != names[i]) return false;
  return std::size(names) == builtin_function_count_v;
}
static_assert(rows_follow_the_list());

constexpr std::array<BuiltinIndexEntry, builtin_function_count_v> make_index() {
  std::array<BuiltinIndexEntry, builtin_function_count_v> index{};
  for (std::size_t i = 0; i < index.size(); ++i)
    index[i] = {fnv1_hash(builtin_functions[i].name), static_cast<BuiltinFunctionID>(i)};
  std::sort(index.begin(), index.end(), [](const auto& a, const auto& b) { return a.hash < b.hash; });
  return index;
}

}  // namespace

constexpr std::array<BuiltinIndexEntry, builtin_function_count_v> builtin_function_index = make_index();

static_assert(std::adjacent_find(builtin_function_index.begin(), builtin_function_index.end(),
                                 [](const auto& a, const auto& b) { return a.hash == b.hash; }) ==
                  builtin_function_index.end(),
              "the 55 names hash to 55 distinct values");
static_assert(builtin_function_index.front().hash == 0x046d707c && builtin_function_index.front().id == 38);
static_assert(builtin_function_index.back().hash == 0xfac2c695 && builtin_function_index.back().id == 24);

std::string_view builtin_function_name(BuiltinFunctionID id) noexcept {
  return id < builtin_functions.size() ? builtin_functions[id].name : std::string_view{};
}

std::optional<BuiltinType> builtin_function_result_type(BuiltinFunctionID id) noexcept {
  return id < builtin_functions.size() ? builtin_functions[id].result_type : std::nullopt;
}

std::span<const std::optional<BuiltinType>> builtin_function_argument_types(BuiltinFunctionID id) noexcept {
  return id < builtin_functions.size() ? builtin_functions[id].parameter_types
                                       : std::span<const std::optional<BuiltinType>>{};
}

std::pair<std::uint64_t, std::uint64_t> builtin_function_arity(BuiltinFunctionID id) noexcept {
  if (id >= builtin_functions.size()) return {0, 0};
  return {builtin_functions[id].minimum_arguments, builtin_functions[id].parameter_types.size()};
}

std::optional<BuiltinFunction> builtin_function(BuiltinFunctionID id) noexcept {
  if (id >= builtin_functions.size()) return std::nullopt;
  return builtin_functions[id].function;
}

std::optional<BuiltinFunctionID> lookup_builtin_function(std::string_view namespace_name,
                                                         std::string_view function_name) {
  if (namespace_name == "CollectionFunctions") return std::nullopt;
  auto hash = fnv1_hash(function_name);
  auto it = std::lower_bound(builtin_function_index.begin(), builtin_function_index.end(), hash,
                             [](const BuiltinIndexEntry& e, std::uint32_t h) { return e.hash < h; });
  if (it == builtin_function_index.end() || it->hash != hash) return std::nullopt;
  // A hash hit is confirmed by the name, so that a name that only collides is no built-in.
  if (builtin_functions[it->id].name != function_name) return std::nullopt;
  return it->id;
}

std::optional<BuiltinFunctionID> lookup_builtin_function(NodeRef<const Function> function) {
  const auto* document = function->document();
  if (document == nullptr || document->document_tier() != DocumentTier::StandardLibrary) return std::nullopt;
  // The owning namespace (the element's parent in the header is its owning membership).
  auto parent = function->owner();
  if (!parent) return std::nullopt;
  auto parent_name = parent->name();
  auto name = function->name();
  if (!parent_name || !name) return std::nullopt;
  return lookup_builtin_function(parent_name->view(), name->view());
}

std::optional<BuiltinFunctionID> lookup_builtin_function(const Type& type) {
  const auto* function = type.try_cast<Function>();
  if (function == nullptr) return std::nullopt;
  return lookup_builtin_function(NodeRef<const Function>{*function});
}

std::string format_arity(std::uint64_t minimum, std::uint64_t maximum) {
  return minimum == maximum ? fmt::format("{}", minimum) : fmt::format("[{}..{}]", minimum, maximum);
}

std::string_view builtin_constant_name(BuiltinConstantID id) noexcept {
  return id == 0 ? "pi" : std::string_view{};
}

BuiltinType builtin_constant_type(BuiltinConstantID id) noexcept {
  if (id == 0) return rational_type;
  return {StaticKind::element, MultiplicityClass::any, true, nullptr};
}

Value builtin_constant_value(BuiltinConstantID id) noexcept {
  if (id == 0) return Value{std::numbers::pi};
  return {};
}

std::optional<BuiltinConstantID> lookup_builtin_constant(std::string_view name) noexcept {
  if (name == "pi") return 0;
  return std::nullopt;
}

std::optional<BuiltinConstantID> lookup_builtin_constant(NodeRef<const Feature> feature) {
  const auto* document = feature->document();
  if (document == nullptr || document->document_tier() != DocumentTier::StandardLibrary) return std::nullopt;
  if (feature->owning_type() != nullptr) return std::nullopt;
  auto name = feature->declared_name();
  if (!name || name->view() != "pi") return std::nullopt;
  return 0;
}

namespace builtin {
namespace {

using vm::detail::truncate_to_integer;

std::optional<Error> arity_error(BuiltinArguments arguments, std::size_t arity) {
  if (arguments.size() > arity) return type_error(messages::too_many_arguments);
  if (arguments.size() < arity) return type_error(messages::insufficient_arguments);
  return std::nullopt;
}

std::expected<double, Error> real(const Value* value) {
  auto result = value->coerce_real();
  if (!result) return std::unexpected(cast_failure(result.error()));
  return *result;
}

std::expected<std::int64_t, Error> integer(const Value* value) {
  auto result = value->coerce_integer();
  if (!result) return std::unexpected(cast_failure(result.error()));
  return *result;
}

std::expected<std::string_view, Error> text(const Value* value) {
  auto result = value->as_string();
  if (!result) return std::unexpected(cast_failure(result.error()));
  return *result;
}

// Wraps an implementation's plain or expected result as a value.
template <class T>
BuiltinResult wrap(std::expected<T, Error>&& result) {
  if (!result) return std::unexpected(std::move(result.error()));
  if constexpr (std::is_same_v<T, Value>) {
    return std::move(*result);
  } else {
    return Value{std::move(*result)};
  }
}

// A built-in of one real argument with a rational result.
template <class F>
BuiltinResult on_real(BuiltinArguments arguments, F f) {
  if (auto error = arity_error(arguments, 1)) return std::unexpected(std::move(*error));
  auto x = real(arguments[0]);
  if (!x) return std::unexpected(std::move(x.error()));
  return f(*x);
}

template <class F>
BuiltinResult on_value(BuiltinArguments arguments, F f) {
  if (auto error = arity_error(arguments, 1)) return std::unexpected(std::move(*error));
  return f(*arguments[0]);
}

template <class F>
BuiltinResult on_values(BuiltinArguments arguments, F f) {
  if (auto error = arity_error(arguments, 2)) return std::unexpected(std::move(*error));
  return f(*arguments[0], *arguments[1]);
}

BuiltinResult unit_value(std::string_view function, double x, double result) {
  if (!(std::fabs(x) <= 1.0))
    return std::unexpected(make_error(messages::value_error, messages::expected_unit_value, function, x));
  return Value{result};
}

// The integer of `floor` and `round`: truncated, the smallest integer when it does not fit.
BuiltinResult whole(double x) { return Value{truncate_to_integer(x)}; }

bool all_true(const Value& x) {
  if (x.is_bool()) return x.get_bool();
  if (!x.is_array()) return false;
  auto items = x.get_array();
  return std::all_of(items.begin(), items.end(), [](const Value& v) { return v.is_bool() && v.get_bool(); });
}

bool any_true(const Value& x) {
  if (x.is_bool()) return x.get_bool();
  if (!x.is_array()) return false;
  auto items = x.get_array();
  return std::any_of(items.begin(), items.end(), [](const Value& v) { return v.is_bool() && v.get_bool(); });
}

bool not_empty(const Value& x) { return x.is_range() ? !x.get_range().is_empty() : !x.is_null(); }

// The arguments of `excludingAt` and `subsequence`: the sequence, the start and the optional end.
struct Positions {
  std::int64_t start;
  std::optional<std::int64_t> end;
};
std::expected<Positions, Error> positions(BuiltinArguments arguments) {
  std::optional<std::int64_t> end;
  if (arguments[2] != nullptr && !arguments[2]->is_null()) {
    auto z = integer(arguments[2]);
    if (!z) return std::unexpected(std::move(z.error()));
    end = *z;
  }
  auto y = integer(arguments[1]);
  if (!y) return std::unexpected(std::move(y.error()));
  return Positions{*y, end};
}

}  // namespace

BuiltinResult call_ToString(BuiltinArguments arguments) {
  return on_value(arguments, [](const Value& x) -> BuiltinResult { return Value{ToString::evaluate(x)}; });
}

BuiltinResult call_re(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) -> BuiltinResult { return Value{x}; });
}

BuiltinResult call_im(BuiltinArguments arguments) {
  return on_real(arguments, [](double) -> BuiltinResult { return Value{0.0}; });
}

BuiltinResult call_arg(BuiltinArguments arguments) { return call_im(arguments); }

BuiltinResult call_isZero(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) -> BuiltinResult { return Value{x == 0.0}; });
}

BuiltinResult call_isUnit(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) -> BuiltinResult { return Value{std::fabs(x) == 1.0}; });
}

BuiltinResult call_abs(BuiltinArguments arguments) { return on_value(arguments, Abs::evaluate); }

BuiltinResult call_ToComplex(BuiltinArguments arguments) {
  if (auto error = arity_error(arguments, 1)) return std::unexpected(std::move(*error));
  auto x = text(arguments[0]);
  if (!x) return std::unexpected(std::move(x.error()));
  return wrap(ToComplex::evaluate(*x));
}

BuiltinResult call_ToBoolean(BuiltinArguments arguments) {
  if (auto error = arity_error(arguments, 1)) return std::unexpected(std::move(*error));
  auto x = text(arguments[0]);
  if (!x) return std::unexpected(std::move(x.error()));
  if (*x == "true") return Value{true};
  if (*x == "false") return Value{false};
  return std::unexpected(make_error(messages::value_error, messages::expected_boolean_text, *x));
}

BuiltinResult call_allTrue(BuiltinArguments arguments) {
  return on_value(arguments, [](const Value& x) -> BuiltinResult { return Value{all_true(x)}; });
}

BuiltinResult call_anyTrue(BuiltinArguments arguments) {
  return on_value(arguments, [](const Value& x) -> BuiltinResult { return Value{any_true(x)}; });
}

BuiltinResult call_max(BuiltinArguments arguments) {
  return on_values(arguments, [](const Value& x, const Value& y) { return MinMax::evaluate(x, y, 1); });
}

BuiltinResult call_min(BuiltinArguments arguments) {
  return on_values(arguments, [](const Value& x, const Value& y) { return MinMax::evaluate(x, y, -1); });
}

BuiltinResult call_product(BuiltinArguments arguments) { return on_value(arguments, Product::evaluate); }
BuiltinResult call_product1(BuiltinArguments arguments) { return on_values(arguments, Product1::evaluate); }
BuiltinResult call_sum(BuiltinArguments arguments) { return on_value(arguments, Sum::evaluate); }
BuiltinResult call_sum0(BuiltinArguments arguments) { return on_values(arguments, Sum0::evaluate); }

BuiltinResult call_rat(BuiltinArguments arguments) {
  if (auto error = arity_error(arguments, 2)) return std::unexpected(std::move(*error));
  auto y = integer(arguments[1]);
  if (!y) return std::unexpected(std::move(y.error()));
  auto x = integer(arguments[0]);
  if (!x) return std::unexpected(std::move(x.error()));
  if (*y == 0) return std::unexpected(value_error(messages::zero_denominator));
  return Value{static_cast<double>(*x) / static_cast<double>(*y)};
}

BuiltinResult call_sqrt(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) -> BuiltinResult { return Value{std::sqrt(x)}; });
}

BuiltinResult call_floor(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) { return whole(std::floor(x)); });
}

BuiltinResult call_round(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) { return whole(std::round(x)); });
}

BuiltinResult call_ToRational(BuiltinArguments arguments) {
  return on_value(arguments, [](const Value& x) { return wrap(ToRational::evaluate(x)); });
}

BuiltinResult call_ToReal(BuiltinArguments arguments) {
  return on_value(arguments, [](const Value& x) { return wrap(ToReal::evaluate(x)); });
}

BuiltinResult call_ToInteger(BuiltinArguments arguments) {
  return on_value(arguments, [](const Value& x) { return wrap(ToInteger::evaluate(x)); });
}

BuiltinResult call_ToNatural(BuiltinArguments arguments) {
  return on_value(arguments, [](const Value& x) { return wrap(ToNatural::evaluate(x)); });
}

BuiltinResult call_Length(BuiltinArguments arguments) {
  if (auto error = arity_error(arguments, 1)) return std::unexpected(std::move(*error));
  auto x = text(arguments[0]);
  if (!x) return std::unexpected(std::move(x.error()));
  return Value{static_cast<std::int64_t>(x->size())};
}

BuiltinResult call_Substring(BuiltinArguments arguments) {
  if (auto error = arity_error(arguments, 3)) return std::unexpected(std::move(*error));
  auto z = integer(arguments[2]);
  if (!z) return std::unexpected(std::move(z.error()));
  auto y = integer(arguments[1]);
  if (!y) return std::unexpected(std::move(y.error()));
  auto x = text(arguments[0]);
  if (!x) return std::unexpected(std::move(x.error()));
  return wrap(Substring::evaluate(*x, *y, *z));
}

BuiltinResult call_notEmpty(BuiltinArguments arguments) {
  return on_value(arguments, [](const Value& x) -> BuiltinResult { return Value{not_empty(x)}; });
}

BuiltinResult call_isEmpty(BuiltinArguments arguments) {
  return on_value(arguments, [](const Value& x) -> BuiltinResult { return Value{!not_empty(x)}; });
}

BuiltinResult call_size(BuiltinArguments arguments) {
  return on_value(arguments,
                  [](const Value& x) -> BuiltinResult { return Value{std::max<std::int64_t>(x.size(), 0)}; });
}

BuiltinResult call_includes(BuiltinArguments arguments) {
  return on_values(arguments, [](const Value& x, const Value& y) -> BuiltinResult {
    return Value{sequence::Includes::evaluate(x, y)};
  });
}

BuiltinResult call_excludes(BuiltinArguments arguments) {
  return on_values(arguments, [](const Value& x, const Value& y) -> BuiltinResult {
    return Value{sequence::Excludes::evaluate(x, y)};
  });
}

BuiltinResult call_equals(BuiltinArguments arguments) {
  return on_values(arguments, [](const Value& x, const Value& y) -> BuiltinResult {
    return Value{sequence::Equals::evaluate(x, y)};
  });
}

BuiltinResult call_same(BuiltinArguments arguments) { return call_equals(arguments); }

BuiltinResult call_includesOnly(BuiltinArguments arguments) {
  return on_values(arguments, [](const Value& x, const Value& y) -> BuiltinResult {
    return Value{sequence::Includes::evaluate(x, y) && sequence::Includes::evaluate(y, x)};
  });
}

BuiltinResult call_union(BuiltinArguments arguments) {
  return on_values(arguments, sequence::Union::evaluate);
}
BuiltinResult call_including(BuiltinArguments arguments) { return call_union(arguments); }

BuiltinResult call_intersection(BuiltinArguments arguments) {
  return on_values(arguments, [](const Value& x, const Value& y) -> BuiltinResult {
    return sequence::Intersection::evaluate(x, y);
  });
}

BuiltinResult call_includingAt(BuiltinArguments arguments) {
  if (auto error = arity_error(arguments, 3)) return std::unexpected(std::move(*error));
  auto z = integer(arguments[2]);
  if (!z) return std::unexpected(std::move(z.error()));
  return sequence::IncludingAt::evaluate(*arguments[0], *arguments[1], *z);
}

BuiltinResult call_excluding(BuiltinArguments arguments) {
  return on_values(arguments, sequence::Excluding::evaluate);
}

BuiltinResult call_excludingAt(BuiltinArguments arguments) {
  if (auto error = arity_error(arguments, 3)) return std::unexpected(std::move(*error));
  auto p = positions(arguments);
  if (!p) return std::unexpected(std::move(p.error()));
  return sequence::ExcludingAt::evaluate(*arguments[0], p->start, p->end);
}

BuiltinResult call_subsequence(BuiltinArguments arguments) {
  if (auto error = arity_error(arguments, 3)) return std::unexpected(std::move(*error));
  auto p = positions(arguments);
  if (!p) return std::unexpected(std::move(p.error()));
  return sequence::Subsequence::evaluate(*arguments[0], p->start, p->end);
}

BuiltinResult call_head(BuiltinArguments arguments) {
  return on_value(arguments, [](const Value& x) -> BuiltinResult { return sequence::Head::evaluate(x); });
}

BuiltinResult call_tail(BuiltinArguments arguments) {
  return on_value(arguments, [](const Value& x) -> BuiltinResult { return sequence::Tail::evaluate(x); });
}

BuiltinResult call_last(BuiltinArguments arguments) { return on_value(arguments, sequence::Last::evaluate); }

BuiltinResult call_deg(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) -> BuiltinResult { return Value{x * 57.29577951308232}; });
}

BuiltinResult call_rad(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) -> BuiltinResult { return Value{x * 0.017453292519943295}; });
}

BuiltinResult call_sin(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) -> BuiltinResult { return Value{std::sin(x)}; });
}

BuiltinResult call_cos(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) -> BuiltinResult { return Value{std::cos(x)}; });
}

BuiltinResult call_tan(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) -> BuiltinResult { return Value{std::tan(x)}; });
}

BuiltinResult call_cot(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) -> BuiltinResult {
    double t = std::tan(x);
    if (t == 0.0) return std::unexpected(make_error(messages::value_error, messages::cot_undefined, x));
    return Value{1.0 / t};
  });
}

BuiltinResult call_arcsin(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) { return unit_value("arcsin", x, std::asin(x)); });
}

BuiltinResult call_arccos(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) { return unit_value("arccos", x, std::acos(x)); });
}

BuiltinResult call_arctan(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) -> BuiltinResult { return Value{std::atan(x)}; });
}

BuiltinResult call_UnitBoundedReal(BuiltinArguments arguments) {
  return on_real(arguments, [](double x) { return unit_value("UnitBoundedReal", x, x); });
}

}  // namespace builtin
}  // namespace norvex::sysml::vm
