#pragma once
// The result families of the reflection accessors: one function template per family, instantiated
// once per property by the generated accessors with the accessor's metaclass, its accepted-kinds mask
// and the reader of the property. Each instance tests the element's metaclass against the mask, reads
// the property through the model and turns what it read into a `Value`; the type test is its only
// error. The helpers below it (the type test, the value makers, the collector) are shared by all.

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/string_id.hpp"
#include "core/uuid.hpp"
#include "sysml.interpreter/property_tables.hpp"
#include "sysml.interpreter/value.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml::vm {

// Accepts the element when the mask admits its metaclass; otherwise the "type-error" that names the
// accessor's metaclass first and the element's second.
std::expected<void, Error> check_reflection_type(const Element& element, Types own, const char* mask);

// The element bound to its library metaclass; null when the library lacks that metaclass.
Value metaclass_value(const Element* element, const ReflectionContext& context);
// The 36-character text of the identifier.
Value uuid_value(const UUID& id);
// The operator's text, "unknown" for a code outside the operator table.
Value operator_name_value(std::uint32_t code);
// The unsigned count as an integer, clamped to the largest signed value.
Value clamped_integer_value(std::uint64_t value);
// The library feature of an enumeration literal as a plain element; null when it is not cached.
Value enumeration_literal_value(OptionalNodeRef<Feature> literal);

namespace detail {

// The sink of element collections: appends each element bound to its metaclass, skipping elements
// whose metaclass the library lacks.
struct Collector {
  const ReflectionContext& context;
  std::vector<Value>& values;
  VisitAction operator()(const Element* element) const;
};

// The element behind whatever a model reader returns: raw pointers, node references, optional
// references, typed rows and optional values of those.
template <class T>
const Element* as_element(T* element) noexcept {
  return element;
}
template <class T>
const Element* as_element(NodeRef<T> element) noexcept {
  return element.get();
}
template <class T>
const Element* as_element(OptionalNodeRef<T> element) noexcept {
  return element.get();
}
template <class T>
const Element* as_element(const TypedRef<T>& element) noexcept {
  return element.element;
}
inline const Element* as_element(const TypedRefOfType& element) noexcept { return element.type; }
template <class R, class E>
const Element* as_element(const RelatedElement<R, E>& row) noexcept {
  return row.element;
}
template <class T>
const Element* as_element(const std::optional<T>& element) noexcept {
  return element ? as_element(*element) : nullptr;
}
inline const Element* as_element(std::nullptr_t) noexcept { return nullptr; }

template <class T>
const Element* as_relationship(const T& value) noexcept {
  if constexpr (requires { value.relationship; })
    return value.relationship;
  else
    return as_element(value);
}

template <class T>
std::optional<std::string_view> as_optional_text(const std::optional<T>& text) {
  if (!text) return std::nullopt;
  if constexpr (std::same_as<T, StringID>)
    return text->view();
  else
    return std::string_view{*text};
}

// The checked, converted element; `Class` is the accessor's model class.
template <class Class, Types Own, const char* Mask>
std::expected<const Class*, Error> accept(ElementRef element) {
  if (auto checked = check_reflection_type(*element, Own, Mask); !checked)
    return std::unexpected(std::move(checked.error()));
  return static_cast<const Class*>(element.get());
}

template <auto Read>
struct ReaderClass;
template <class R, class C, R (*F)(const C&)>
struct ReaderClass<F> {
  using type = C;
};
template <class R, class C, R (*F)(const C&, const stdlib::Cached&)>
struct ReaderClass<F> {
  using type = C;
};
template <auto Read>
using reader_class = typename ReaderClass<Read>::type;

}  // namespace detail

namespace family {

#define NORVEX_REFLECT_ACCEPT                                                         \
  auto accepted = detail::accept<detail::reader_class<Read>, Own, Mask>(element_ref); \
  if (!accepted) return std::unexpected(std::move(accepted.error()));                 \
  const auto& e = **accepted;

// A bool, never null.
template <Types Own, const char* Mask, auto Read>
AccessResult flag(ElementRef element_ref, const ReflectionContext&) {
  NORVEX_REFLECT_ACCEPT
  return Value{static_cast<bool>(Read(e))};
}

// A text that is always present, copied.
template <Types Own, const char* Mask, auto Read>
AccessResult string(ElementRef element_ref, const ReflectionContext&) {
  NORVEX_REFLECT_ACCEPT
  auto text = Read(e);
  if constexpr (std::same_as<std::decay_t<decltype(text)>, StringID>)
    return Value::from_string(text);
  else
    return Value{std::string{std::string_view{text}}};
}

// Null when absent, else a string.
template <Types Own, const char* Mask, auto Read>
AccessResult optional_string(ElementRef element_ref, const ReflectionContext&) {
  NORVEX_REFLECT_ACCEPT
  auto text = detail::as_optional_text(Read(e));
  return text ? Value{std::string{*text}} : Value{};
}

// The 36-character text of a UUID.
template <Types Own, const char* Mask, auto Read>
AccessResult identifier(ElementRef element_ref, const ReflectionContext&) {
  NORVEX_REFLECT_ACCEPT
  return uuid_value(Read(e));
}

// Null without a name, else the segments joined with "::".
template <Types Own, const char* Mask, auto Read>
AccessResult qualified_name(ElementRef element_ref, const ReflectionContext&) {
  NORVEX_REFLECT_ACCEPT
  auto segments = Read(e);
  if (!segments) return Value{};
  // Each segment printed as a name (quoted unless basic), joined with "::".
  return Value{to_string(*segments)};
}

// One string per entry: null, the string, or an array.
template <Types Own, const char* Mask, auto Read>
AccessResult string_list(ElementRef element_ref, const ReflectionContext&) {
  NORVEX_REFLECT_ACCEPT
  std::vector<Value> values;
  for (const auto& text : Read(e)) values.emplace_back(std::string{std::string_view{text}});
  return Value::from_vector(std::move(values));
}

// The cached feature of an enumeration literal; `Read` answers it from the cache and the element.
template <Types Own, const char* Mask, auto Read>
AccessResult enumeration(ElementRef element_ref, const ReflectionContext& context) {
  NORVEX_REFLECT_ACCEPT
  return enumeration_literal_value(Read(e, *context.stdlib));
}

// An integer or a rational, never null; unsigned counts clamp to the signed range.
template <Types Own, const char* Mask, auto Read>
AccessResult number(ElementRef element_ref, const ReflectionContext&) {
  NORVEX_REFLECT_ACCEPT
  auto value = Read(e);
  if constexpr (std::floating_point<decltype(value)>)
    return Value{static_cast<double>(value)};
  else
    return clamped_integer_value(static_cast<std::uint64_t>(value));
}

// The text of the stored operator code.
template <Types Own, const char* Mask, auto Read>
AccessResult operator_name(ElementRef element_ref, const ReflectionContext&) {
  NORVEX_REFLECT_ACCEPT
  return operator_name_value(static_cast<std::uint32_t>(Read(e)));
}

// One related element bound to its metaclass, or null.
template <Types Own, const char* Mask, auto Read>
AccessResult element(ElementRef element_ref, const ReflectionContext& context) {
  NORVEX_REFLECT_ACCEPT
  return metaclass_value(detail::as_element(Read(e)), context);
}

// A ready list of elements (any range of element-like values), bound in order.
template <Types Own, const char* Mask, auto Read>
AccessResult elements(ElementRef element_ref, const ReflectionContext& context) {
  NORVEX_REFLECT_ACCEPT
  std::vector<Value> values;
  detail::Collector collect{context, values};
  auto&& list = Read(e);
  if constexpr (requires { std::size(list); }) values.reserve(std::size(list));
  for (const auto& item : list) collect(detail::as_element(item));
  return Value::from_vector(std::move(values));
}

// A visited range: the related element of every pair (or, with `Relation`, the relationship).
template <Types Own, const char* Mask, auto Read, bool Relation = false>
AccessResult visited(ElementRef element_ref, const ReflectionContext& context) {
  NORVEX_REFLECT_ACCEPT
  std::vector<Value> values;
  detail::Collector collect{context, values};
  Read(e).visit([&](const auto& row) {
    if constexpr (Relation)
      collect(detail::as_relationship(row));
    else
      collect(detail::as_element(row));
    return VisitAction::Continue;
  });
  return Value::from_vector(std::move(values));
}

// The types of the type walk from the element the reader answers, kept by `Kinds` (a mask; null
// keeps every type), in walk order with duplicates.
template <Types Own, const char* Mask, auto Read, const char* Kinds>
AccessResult type_walk(ElementRef element_ref, const ReflectionContext& context) {
  NORVEX_REFLECT_ACCEPT
  std::vector<Value> values;
  detail::Collector collect{context, values};
  const Element* start = detail::as_element(Read(e));
  if (const auto* type = start != nullptr ? start->try_cast<Type>() : nullptr) {
    auto walk = heritage_stream_with(*type, HeritageOptions{});
    while (auto found = walk.next_type())
      if (Kinds == nullptr || mask_admits(Kinds, found->kind)) collect(found->type);
  }
  return Value::from_vector(std::move(values));
}

// The first type of that walk that `Kinds` keeps, bound to its metaclass, or null.
template <Types Own, const char* Mask, auto Read, const char* Kinds>
AccessResult first_type(ElementRef element_ref, const ReflectionContext& context) {
  NORVEX_REFLECT_ACCEPT
  const Element* start = detail::as_element(Read(e));
  if (const auto* type = start != nullptr ? start->try_cast<Type>() : nullptr) {
    auto walk = heritage_stream_with(*type, HeritageOptions{});
    while (auto found = walk.next_type())
      if (mask_admits(Kinds, found->kind)) return metaclass_value(found->type, context);
  }
  return Value{};
}

#undef NORVEX_REFLECT_ACCEPT

}  // namespace family

}  // namespace norvex::sysml::vm
