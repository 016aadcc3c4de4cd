#include "sysml.interpreter/reflection/families.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "sysml.interpreter/messages.hpp"
#include "sysml.model/operator_names.hpp"

namespace norvex::sysml::vm {

std::expected<void, Error> check_reflection_type(const Element& element, Types own, const char* mask) {
  Types kind = element.type_id();
  if (mask_admits(mask, kind)) return {};
  return std::unexpected(
      make_error(messages::type_error, "Cannot use {} reflection on an incompatible {} type", own, kind));
}

Value metaclass_value(const Element* element, const ReflectionContext& context) {
  if (element == nullptr || context.stdlib == nullptr) return Value{};
  auto metaclass = context.stdlib->metaclass(element->type_id());
  if (!metaclass) return Value{};
  return Value{BoundMetaclass{ElementRef{*element}, NodeRef<const Type>{*metaclass.get()}}};
}

Value uuid_value(const UUID& id) { return Value{fmt::format("{}", id)}; }

Value operator_name_value(std::uint32_t code) {
  if (code >= operator_count) return Value{std::string{"unknown"}};
  return Value::from_string(operator_name(static_cast<Operator>(code)));
}

Value clamped_integer_value(std::uint64_t value) {
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return Value{static_cast<std::int64_t>(std::min(value, largest))};
}

Value enumeration_literal_value(OptionalNodeRef<Feature> literal) {
  if (!literal) return Value{};
  return Value{ElementRef{*literal.get()}};
}

namespace detail {

VisitAction Collector::operator()(const Element* element) const {
  Value value = metaclass_value(element, context);
  if (!value.is_null()) values.push_back(std::move(value));
  return VisitAction::Continue;
}

}  // namespace detail

}  // namespace norvex::sysml::vm
