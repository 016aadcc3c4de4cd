#include "sysml.interpreter/classification.hpp"

#include <boost/container/small_vector.hpp>
#include <limits>

#include "sysml.interpreter/messages.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/member_range.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/searches.hpp"
#include "sysml.model/types/annotating_accessors.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::vm {
namespace {

// Every item of an array, every element of an element list, or the value itself, passes the test.
template <class Test>
bool all_items(const Value& value, Test test) {
  if (value.is_null()) return false;
  if (value.is_array()) {
    for (const Value& item : value.get_array())
      if (!test(item)) return false;
    return true;
  }
  if (value.is_element_list()) {
    for (ElementRef element : value.elements_or_empty())
      if (!test(Value{element})) return false;
    return true;
  }
  return test(value);
}

template <class Test>
bool any_item(const Value& value, Test test) {
  if (value.is_null()) return false;
  if (value.is_array()) {
    for (const Value& item : value.get_array())
      if (test(item)) return true;
    return false;
  }
  if (value.is_element_list()) {
    for (ElementRef element : value.elements_or_empty())
      if (test(Value{element})) return true;
    return false;
  }
  return test(value);
}

bool is_metadata(Types kind) {
  return is_subtype_of(kind, Types::MetadataFeature) || is_subtype_of(kind, Types::MetadataUsage);
}

}  // namespace

const Expression* value_expression(const Feature& feature) noexcept {
  Element* value = feature.feature_value_expression();
  return value != nullptr ? value->try_cast<Expression>() : nullptr;
}

ClassificationArguments classification_arguments(const Expression& expression) {
  ClassificationArguments result;
  const auto& rows = expression.children();
  const auto kinds = rows.relationship_types();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!is_subtype_of(kinds[i], Types::FeatureMembership)) continue;
    const Feature& member = rows.related_elements()[i]->cast<Feature>();
    if (result.operand == nullptr && is_subtype_of(kinds[i], Types::ParameterMembership)) {
      if (const Expression* operand = value_expression(member)) {
        result.operand = operand;
        continue;
      }
    }
    // The first member that gives no operand carries the type argument.
    const Type* type = first_feature_typing_type(member);
    if (type != nullptr && !is_placeholder(*type)) result.type = type;
    break;
  }
  return result;
}

bool is_type_all(const Value& value, const Type& type, const stdlib::Cached& library) {
  return all_items(value, [&](const Value& item) { return value_istype(library, item, type); });
}

bool has_type_all(const Value& value, const Type& type, const stdlib::Cached& library) {
  return all_items(value, [&](const Value& item) { return value_hastype(library, item, type); });
}

bool type_test_any(const Value& value, const Type& type, const stdlib::Cached& library) {
  return any_item(value, [&](const Value& item) { return value_istype(library, item, type); });
}

Value type_cast(const Value& value, const Type& type, const stdlib::Cached& library) {
  if (value.is_array()) {
    Value::Array passing;
    for (const Value& item : value.get_array())
      if (value_istype(library, item, type)) passing.push_back(item);
    return Value::from_vector(std::move(passing));
  }
  if (value.is_element_list()) {
    boost::container::small_vector<ElementRef, 3> passing;
    for (ElementRef element : value.elements_or_empty())
      if (value_istype(library, Value{element}, type)) passing.push_back(element);
    return Value::from_elements(passing);
  }
  if (value.is_null() || !value_istype(library, value, type)) return Value{};
  return value;
}

std::optional<Value> sequence_item(const Value& value, std::int64_t index) {
  if (index < 0) return std::nullopt;
  if (value.is_range()) {
    MultiplicityBounds range = value.get_range();
    // An unbounded range reaches up to the largest integer; from a negative lower bound that is more
    // integers than a signed count holds, so the room is counted unsigned.
    std::uint64_t room = range.span() ? static_cast<std::uint64_t>(*range.span())
                                      : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) -
                                            static_cast<std::uint64_t>(range.lower());
    if (static_cast<std::uint64_t>(index) >= room) return std::nullopt;
    return Value{static_cast<std::int64_t>(static_cast<std::uint64_t>(range.lower()) +
                                           static_cast<std::uint64_t>(index))};
  }
  if (index >= value.size()) return std::nullopt;
  if (value.is_array()) return value.get_array()[static_cast<std::size_t>(index)];
  if (value.is_element_list()) return Value{value.elements_or_empty()[static_cast<std::size_t>(index)]};
  return value;
}

std::expected<std::int64_t, Error> flat_array_index(const Value& dimensions, const Value& indices) {
  if (dimensions.size() != indices.size())
    return std::unexpected(Error{messages::kinds::value, std::string{messages::dimensions_mismatch}});
  std::int64_t position = 1;
  for (std::int64_t k = 0; k < dimensions.size(); ++k) {
    auto d = sequence_item(dimensions, k);
    if (!d || !d->is_integer())
      return std::unexpected(Error{messages::kinds::type, std::string{messages::dimensions_not_integers}});
    auto x = sequence_item(indices, k);
    if (!x || !x->is_integer())
      return std::unexpected(Error{messages::kinds::type, std::string{messages::indices_not_integers}});
    std::int64_t extent = d->get_integer();
    std::int64_t index = x->get_integer();
    if (index < 1 || index > extent)
      return std::unexpected(Error{messages::kinds::index, std::string{messages::array_index_out_of_bounds}});
    // Wraps like the language's integers instead of overflowing on huge dimensions.
    position = static_cast<std::int64_t>(static_cast<std::uint64_t>(index) +
                                         static_cast<std::uint64_t>(extent) *
                                             static_cast<std::uint64_t>(position - 1));
  }
  return position;
}

void collect_metadata_to(std::vector<Value>& out, const Element& target, const stdlib::Cached& library) {
  auto collect = [&](const auto& row) {
    if (!is_metadata(row.element_type)) return;
    if (is_subtype_of(row.relationship_type, Types::OwningMembership)) {
      out.emplace_back(ElementRef{*row.element});
      return;
    }
    // An annotation of the target whose annotating metadata is about the target.
    if (row.relationship_type != Types::Annotation) return;
    for (Element* annotated : annotated_elements(*row.element)) {
      if (annotated == &target) {
        out.emplace_back(ElementRef{*row.element});
        return;
      }
    }
  };
  auto visitor = wrap_related_visitor<Relationship, Element>(collect);
  visit_member_range(target, member_selector(MemberGroup::owned_a), true, visitor);
  if (auto metaclass = library.metaclass(target.type_id()))
    out.emplace_back(BoundMetaclass{ElementRef{target}, NodeRef<const Type>{*metaclass}});
}

}  // namespace norvex::sysml::vm
