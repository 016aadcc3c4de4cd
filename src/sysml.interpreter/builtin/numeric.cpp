#include "sysml.interpreter/builtin/numeric.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include "core/number_parsing.hpp"
#include "core/text.hpp"
#include "sysml.interpreter/detail/numbers.hpp"
#include "sysml.interpreter/messages.hpp"

namespace norvex::sysml::vm::builtin {
namespace {

using vm::detail::largest_integer;
using vm::detail::wrapping_add;
using vm::detail::wrapping_mul;

Error scalar_kind_error(std::string_view kind) {
  return make_error(messages::type_error, messages::expected_scalar_value, kind);
}

// The product of a bounded range's integers, wrapping modulo 2^64. A range through 0, or of 66 or more
// consecutive integers (whose product 2^64 divides), gives 0 without a loop.
std::int64_t range_product(const MultiplicityBounds& range) {
  auto count = static_cast<std::uint64_t>(*range.span());
  if (count == 0) return 1;
  std::int64_t lower = range.lower();
  if (count >= 66 ||
      (lower <= 0 && static_cast<std::uint64_t>(0 - static_cast<std::uint64_t>(lower)) < count))
    return 0;
  std::int64_t product = 1;
  for (std::uint64_t i = 0; i < count; ++i)
    product = wrapping_mul(product, wrapping_add(lower, static_cast<std::int64_t>(i)));
  return product;
}

// n * lower + n(n - 1) / 2 modulo 2^64, halving the even factor first so that nothing overflows before
// the final wrap.
std::int64_t range_sum(const MultiplicityBounds& range) {
  // The true count, which may exceed the largest signed integer that `span` saturates at.
  auto n = static_cast<std::uint64_t>(*range.upper_or_lower()) - static_cast<std::uint64_t>(range.lower());
  if (n == 0) return 0;
  std::uint64_t triangle = n % 2 == 0 ? (n / 2) * (n - 1) : n * ((n - 1) / 2);
  return static_cast<std::int64_t>(n * static_cast<std::uint64_t>(range.lower()) + triangle);
}

template <bool is_product>
BuiltinResult accumulate(const Value& x) {
  constexpr std::int64_t identity = is_product ? 1 : 0;
  switch (x.kind()) {
    case ValueKind::null:
      return Value{identity};
    case ValueKind::integer:
    case ValueKind::rational:
      return x;
    case ValueKind::boolean:
    case ValueKind::infinity:
    case ValueKind::string:
      return std::unexpected(scalar_kind_error(value_kind_name(x.kind())));
    case ValueKind::range: {
      auto range = x.get_range();
      if (!range.span()) return std::unexpected(value_error(messages::accumulate_unbounded_range));
      return Value{is_product ? range_product(range) : range_sum(range)};
    }
    case ValueKind::array: {
      auto items = x.get_array();
      bool any_rational = false;
      for (const auto& item : items) {
        if (!item.is_integer() && !item.is_rational())
          return std::unexpected(type_error(messages::expected_scalar_values));
        any_rational |= item.is_rational();
      }
      if (any_rational) {
        double result = identity;
        for (const auto& item : items) {
          double v = *item.coerce_real();
          result = is_product ? result * v : result + v;
        }
        return Value{result};
      }
      std::int64_t result = identity;
      for (const auto& item : items)
        result =
            is_product ? wrapping_mul(result, item.get_integer()) : wrapping_add(result, item.get_integer());
      return Value{result};
    }
    default:
      return std::unexpected(scalar_kind_error("element"));
  }
}

std::expected<double, Error> parse_real(std::string_view text) {
  auto parsed = parse_as_double(text, std::chars_format::general);
  if (!parsed) return std::unexpected(value_error(parsed.error()));
  return parsed->value;
}

}  // namespace

std::string ToString::evaluate(const Value& x) {
  if (x.is_string()) return std::string{x.get_string()};
  fmt::memory_buffer out;
  format_value(out, x);
  return fmt::to_string(out);
}

BuiltinResult Abs::evaluate(const Value& x) {
  switch (x.kind()) {
    case ValueKind::integer: {
      auto v = x.get_integer();
      return Value{v < 0 ? vm::detail::wrapping_sub(0, v) : v};
    }
    case ValueKind::rational:
      return Value{std::fabs(x.get_rational())};
    case ValueKind::infinity:
      return Value{Infinity{true}};
    default:
      return std::unexpected(make_error(messages::type_error, messages::expected_numerical_type, x.kind()));
  }
}

std::expected<double, Error> ToComplex::evaluate(std::string_view text) {
  bool opens = !text.empty() && text.front() == '(';
  bool closes = !text.empty() && text.back() == ')';
  if (!opens && !closes) {
    auto parsed = parse_as_double(text, std::chars_format::general);
    if (!parsed)
      return std::unexpected(
          make_error(messages::value_error, messages::unparsable_rational, parsed.error()));
    return parsed->value;
  }
  auto invalid = [] { return std::unexpected(value_error(messages::invalid_complex)); };
  if (!opens || !closes || text.size() < 2) return invalid();
  auto inner = text.substr(1, text.size() - 2);
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    auto comma = inner.find(',', start);
    pieces.push_back(
        trim(inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (pieces.size() != 2) return invalid();
  auto real = parse_as_double(pieces[0], std::chars_format::general);
  if (!real)
    return std::unexpected(make_error(messages::value_error, messages::unparsable_real_part, real.error()));
  auto imaginary = parse_as_double(pieces[1], std::chars_format::general);
  if (!imaginary)
    return std::unexpected(
        make_error(messages::value_error, messages::unparsable_imaginary_part, imaginary.error()));
  if (imaginary->value != 0.0)
    return std::unexpected(Error{messages::internal_error, std::string{messages::imaginary_unsupported}});
  return real->value;
}

BuiltinResult MinMax::evaluate(const Value& x, const Value& y, std::int8_t direction) {
  int order = 0;  // -1 less, 1 greater, 0 equal or unordered
  if (x.is_number()) {
    if (!y.is_number())
      return std::unexpected(make_error(messages::type_error, messages::y_expected_data_value, y));
    double a = *x.coerce_real();
    double b = *y.coerce_real();
    order = a < b ? -1 : a > b ? 1 : 0;
  } else if (x.is_string() && y.is_string()) {
    int c = x.get_string().compare(y.get_string());
    order = c < 0 ? -1 : c > 0 ? 1 : 0;
  } else {
    return std::unexpected(make_error(messages::type_error, messages::x_expected_data_value, x));
  }
  return order == direction ? x : y;
}

BuiltinResult Product::evaluate(const Value& x) { return accumulate<true>(x); }
BuiltinResult Sum::evaluate(const Value& x) { return accumulate<false>(x); }

BuiltinResult Product1::evaluate(const Value& x, const Value& one) {
  auto y = one.coerce_real();
  if (!y) return std::unexpected(cast_failure(y.error()));
  if (std::fabs(*y) != 1.0)
    return std::unexpected(make_error(messages::value_error, messages::one_not_unit, *y));
  if (x.is_null()) return one;
  return accumulate<true>(x);
}

BuiltinResult Sum0::evaluate(const Value& x, const Value& zero) {
  auto y = zero.coerce_real();
  if (!y) return std::unexpected(cast_failure(y.error()));
  if (zero.is_infinity() || *y != 0.0)
    return std::unexpected(make_error(messages::value_error, messages::zero_not_zero, *y));
  if (x.is_null()) return zero;
  return accumulate<false>(x);
}

std::expected<double, Error> ToReal::evaluate(const Value& x) {
  if (x.is_number()) return *x.coerce_real();
  if (x.is_string()) return parse_real(x.get_string());
  return std::unexpected(make_error(messages::type_error, messages::expected_string_or_scalar, x));
}

std::expected<double, Error> ToRational::evaluate(const Value& x) {
  auto real = ToReal::evaluate(x);
  if (real && !std::isfinite(*real))
    return std::unexpected(make_error(messages::value_error, messages::not_finite_rational, *real));
  return real;
}

std::expected<std::int64_t, Error> ToInteger::evaluate(const Value& x) {
  if (x.is_number()) return *x.coerce_integer();
  if (x.is_string()) {
    auto parsed = parse_as_i64(x.get_string());
    if (!parsed) return std::unexpected(value_error(parsed.error()));
    return parsed->value;
  }
  return std::unexpected(make_error(messages::type_error, messages::expected_string_or_scalar, x));
}

std::expected<std::int64_t, Error> ToNatural::evaluate(const Value& x) {
  if (x.is_integer()) {
    if (x.get_integer() < 0) return std::unexpected(value_error(messages::negative_natural));
    return x.get_integer();
  }
  if (x.is_string()) {
    auto parsed = parse_as_u64(x.get_string());
    if (!parsed) return std::unexpected(value_error(parsed.error()));
    return parsed->value > static_cast<std::uint64_t>(largest_integer)
               ? largest_integer
               : static_cast<std::int64_t>(parsed->value);
  }
  return std::unexpected(make_error(messages::type_error, messages::expected_string_or_integer, x.kind()));
}

std::expected<std::string, Error> Substring::evaluate(std::string_view text, std::int64_t lower,
                                                      std::int64_t upper) {
  if (lower < 1) return std::unexpected(type_error(messages::start_index_out_of_bounds));
  if (upper > static_cast<std::int64_t>(text.size()))
    return std::unexpected(type_error(messages::end_index_out_of_bounds));
  if (upper < lower) return std::unexpected(type_error(messages::end_below_start));
  return std::string{
      text.substr(static_cast<std::size_t>(lower - 1), static_cast<std::size_t>(upper - lower + 1))};
}

}  // namespace norvex::sysml::vm::builtin
