#include "sysml.model/operator_names.hpp"

#include <array>

namespace norvex::sysml {
namespace {

template <std::size_t I>
const StringID& name_of();

// One function-local static per operator, so that asking for one name interns only that name.
#define NORVEX_OPERATOR_NAME(index, text) \
  template <>                             \
  const StringID& name_of<index>() {      \
    static const StringID name{text};     \
    return name;                          \
  }

NORVEX_OPERATOR_NAME(0, "if")
NORVEX_OPERATOR_NAME(1, "??")
NORVEX_OPERATOR_NAME(2, "implies")
NORVEX_OPERATOR_NAME(3, "or")
NORVEX_OPERATOR_NAME(4, "|")
NORVEX_OPERATOR_NAME(5, "xor")
NORVEX_OPERATOR_NAME(6, "and")
NORVEX_OPERATOR_NAME(7, "&")
NORVEX_OPERATOR_NAME(8, "==")
NORVEX_OPERATOR_NAME(9, "===")
NORVEX_OPERATOR_NAME(10, "!=")
NORVEX_OPERATOR_NAME(11, "!==")
NORVEX_OPERATOR_NAME(12, "istype")
NORVEX_OPERATOR_NAME(13, "hastype")
NORVEX_OPERATOR_NAME(14, "@")
NORVEX_OPERATOR_NAME(15, "@@")
NORVEX_OPERATOR_NAME(16, "as")
NORVEX_OPERATOR_NAME(17, "meta")
NORVEX_OPERATOR_NAME(18, "<")
NORVEX_OPERATOR_NAME(19, "<=")
NORVEX_OPERATOR_NAME(20, ">")
NORVEX_OPERATOR_NAME(21, ">=")
NORVEX_OPERATOR_NAME(22, "..")
NORVEX_OPERATOR_NAME(23, "+")
NORVEX_OPERATOR_NAME(24, "-")
NORVEX_OPERATOR_NAME(25, "*")
NORVEX_OPERATOR_NAME(26, "/")
NORVEX_OPERATOR_NAME(27, "%")
NORVEX_OPERATOR_NAME(28, "**")
NORVEX_OPERATOR_NAME(29, "^")
NORVEX_OPERATOR_NAME(30, "~")
NORVEX_OPERATOR_NAME(31, "not")
NORVEX_OPERATOR_NAME(32, "all")
NORVEX_OPERATOR_NAME(33, "[")
NORVEX_OPERATOR_NAME(34, ",")
NORVEX_OPERATOR_NAME(35, "#")
NORVEX_OPERATOR_NAME(36, ".")
NORVEX_OPERATOR_NAME(37, "collect")
NORVEX_OPERATOR_NAME(38, ".?")

#undef NORVEX_OPERATOR_NAME

using NameGetter = const StringID& (*)();

template <std::size_t... I>
constexpr std::array<NameGetter, sizeof...(I)> make_table(std::index_sequence<I...>) {
  return {&name_of<I>...};
}

constexpr auto table = make_table(std::make_index_sequence<operator_count>{});

}  // namespace

StringID operator_name(Operator op) { return table[static_cast<std::size_t>(op)](); }

}  // namespace norvex::sysml
