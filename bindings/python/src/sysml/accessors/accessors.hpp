#pragma once

// Accessor objects of the model API: a model accessor value (a member slot or one end of a relationship)
// held inline with the static operation table of its type, so that one generic Python class acts on every
// held type. `make_accessor` turns a model accessor into the object of its concrete class; the caster at
// the end lets a property return the model accessor directly.

#include <nanobind/nanobind.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/member_accessor.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/references.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"
#include "sysml.model/types/detail/type_relationship.hpp"
#include "sysml.model/types/reference_accessor.hpp"

namespace norvex::sysml {
class Element;
class Feature;
}  // namespace norvex::sysml

namespace norvex::py {

namespace nb = nanobind;

// The per-type facts of a held model accessor X; generated for every X of
// bindings/python/data/accessors.json.
template <class X>
struct AccessorType {
  static constexpr bool defined = false;
};

// A model accessor value held in place: model accessors are a few pointers, copied bit by bit. `name` is
// the held type's name as the messages print it ("void" while empty).
class AccessorHolder {
 public:
  static constexpr std::size_t capacity = 4 * sizeof(void*);

  template <class X>
  static AccessorHolder hold(const X& value) noexcept {
    static_assert(std::is_trivially_copyable_v<X> && sizeof(X) <= capacity && alignof(X) <= alignof(void*));
    AccessorHolder holder;
    std::memcpy(holder.bytes_, &value, sizeof(X));
    holder.name_ = AccessorType<X>::cpp_name;
    return holder;
  }

  std::string_view name() const noexcept { return name_.empty() ? std::string_view("void") : name_; }

  // The held value; TypeError "Bad cast from {} to {}" when it is not an X.
  template <class X>
  X get() const {
    if (name_ != AccessorType<X>::cpp_name) raise_bad_cast(AccessorType<X>::cpp_name);
    alignas(X) unsigned char copy[sizeof(X)];
    std::memcpy(copy, bytes_, sizeof(X));
    return *std::launder(reinterpret_cast<X*>(copy));
  }

 private:
  [[noreturn]] void raise_bad_cast(std::string_view expected) const;

  alignas(void*) unsigned char bytes_[capacity]{};
  std::string_view name_;
};

// A (membership, member element) pair as the model's setters make it.
struct MemberPair {
  sysml::Element* membership;
  sysml::Element* element;
};

namespace vtables {

// The operations of a member slot type; the last three are null where the slot does not offer them.
struct MemberAccessorTable {
  sysml::Types relationship;  // R, the membership kind the slot creates
  sysml::Types element;       // M; the slot admits M and its subtypes
  bool owned;                 // whether the membership owns its member element
  sysml::Element* (*owner)(const AccessorHolder&);
  sysml::Element* (*membership)(const AccessorHolder&);
  sysml::Element* (*member_element)(const AccessorHolder&);
  MemberPair (*set_member_element)(const AccessorHolder&, sysml::Element&, sysml::NameID);
  void (*remove_member_element)(const AccessorHolder&);
  sysml::Element* (*extract_member_element)(const AccessorHolder&);
  bool (*has_member)(const AccessorHolder&);
  MemberPair (*add_member_element)(const AccessorHolder&);
  MemberPair (*set_new_member_element)(const AccessorHolder&, sysml::Types);
  MemberPair (*set_member_element_chain)(const AccessorHolder&, std::span<sysml::Feature* const>);
};

// The operations of one end of a relationship; `try_set_chain` is null for the unchained ends.
struct ReferenceAccessorTable {
  sysml::Types element;  // T; the end admits T and its subtypes
  sysml::Element* (*owner)(const AccessorHolder&);
  sysml::Element* (*element_of)(const AccessorHolder&);
  bool (*modifiable)(const AccessorHolder&);
  sysml::Element* (*try_set)(const AccessorHolder&, sysml::Element&, sysml::NameID);
  sysml::Element* (*try_set_chain)(const AccessorHolder&, std::span<sysml::Feature* const>);
};

template <class R, class M>
MemberPair member_pair(const sysml::MemberRecord<R, M>& record) noexcept {
  return {record.relationship.get(), record.element.get()};
}

template <class X>
const MemberAccessorTable& member_table() noexcept {
  using T = AccessorType<X>;
  using M = std::remove_pointer_t<decltype(std::declval<X>().member_element().get())>;
  static constexpr bool owning = X::owning;
  static constexpr MemberAccessorTable table{
      T::relationship,
      T::element,
      owning,
      [](const AccessorHolder& h) -> sysml::Element* { return h.get<X>().owner(); },
      [](const AccessorHolder& h) -> sysml::Element* { return h.get<X>().membership().get(); },
      [](const AccessorHolder& h) -> sysml::Element* { return h.get<X>().member_element().get(); },
      [](const AccessorHolder& h, sysml::Element& e, sysml::NameID name) {
        return member_pair(h.get<X>().set_member_element(static_cast<M&>(e), name));
      },
      [](const AccessorHolder& h) { h.get<X>().remove_member_element(); },
      [](const AccessorHolder& h) -> sysml::Element* { return h.get<X>().extract_member_element().get(); },
      [](const AccessorHolder& h) { return h.get<X>().has_value(); },
      [] {
        if constexpr (owning) {
          return +[](const AccessorHolder& h) { return member_pair(h.get<X>().add_member_element()); };
        } else {
          return static_cast<MemberPair (*)(const AccessorHolder&)>(nullptr);
        }
      }(),
      [] {
        if constexpr (owning) {
          return +[](const AccessorHolder& h, sysml::Types kind) {
            return member_pair(h.get<X>().set_member_element(kind));
          };
        } else {
          return static_cast<MemberPair (*)(const AccessorHolder&, sysml::Types)>(nullptr);
        }
      }(),
      [] {
        if constexpr (requires(X x, std::span<sysml::Feature* const> c) { x.set_member_element_chain(c); }) {
          return +[](const AccessorHolder& h, std::span<sysml::Feature* const> chain) {
            return member_pair(h.get<X>().set_member_element_chain(chain));
          };
        } else {
          return static_cast<MemberPair (*)(const AccessorHolder&, std::span<sysml::Feature* const>)>(
              nullptr);
        }
      }(),
  };
  return table;
}

template <class X>
const ReferenceAccessorTable& reference_table() noexcept {
  using T = AccessorType<X>;
  using M = std::remove_pointer_t<decltype(std::declval<X>().get().get())>;
  static constexpr ReferenceAccessorTable table{
      T::element,
      [](const AccessorHolder& h) -> sysml::Element* { return &h.get<X>().relationship(); },
      [](const AccessorHolder& h) -> sysml::Element* { return h.get<X>().get().get(); },
      [](const AccessorHolder& h) { return h.get<X>().modifiable(); },
      [](const AccessorHolder& h, sysml::Element& e, sysml::NameID name) -> sysml::Element* {
        return h.get<X>().try_set(static_cast<M&>(e), name).get();
      },
      [] {
        if constexpr (requires(X x, std::span<sysml::Feature* const> c) { x.try_set_chain(c); }) {
          return +[](const AccessorHolder& h, std::span<sysml::Feature* const> chain) -> sysml::Element* {
            return h.get<X>().try_set_chain(chain).get();
          };
        } else {
          return static_cast<sysml::Element* (*)(const AccessorHolder&, std::span<sysml::Feature* const>)>(
              nullptr);
        }
      }(),
  };
  return table;
}

}  // namespace vtables

// The native classes of the generic Python classes: the table of the held type and the held value.
struct MemberAccessor {
  const vtables::MemberAccessorTable* table;
  AccessorHolder value;
};
struct OwnedMemberAccessor : MemberAccessor {};
struct ChainedMemberAccessor : MemberAccessor {};

struct ReferenceAccessor {
  const vtables::ReferenceAccessorTable* table;
  AccessorHolder value;
};
struct ChainedReferenceAccessor : ReferenceAccessor {};

// A new object of X's concrete class that owns a copy of `value`.
template <class X>
nb::object make_accessor(const X& value) {
  using T = AccessorType<X>;
  typename T::Type object{};
  if constexpr (std::is_base_of_v<MemberAccessor, typename T::Generic>) {
    object.table = &vtables::member_table<X>();
  } else {
    object.table = &vtables::reference_table<X>();
  }
  object.value = AccessorHolder::hold(value);
  nb::object result = nb::cast(std::move(object), nb::rv_policy::move);
  if (!result.is_valid()) throw std::bad_cast();
  return result;
}

// A new object of the adapter's concrete container class over the same list (containers.hpp).
template <class Container>
nb::object make_related_elements_view(const sysml::RelatedElementsAdapter<Container>& adapter);

template <class X>
struct is_related_elements_adapter : std::false_type {};
template <class Container>
struct is_related_elements_adapter<sysml::RelatedElementsAdapter<Container>> : std::true_type {};

// `NameID`, `R`, `M`, the generic accessor classes and then the concrete ones (bind_accessor_classes).
void bind_accessors(nb::module_& core);
void bind_accessor_classes(nb::module_& core);
void bind_containers(nb::module_& core);

}  // namespace norvex::py

namespace nanobind::detail {

// A property that returns a model accessor gives the object of the accessor's concrete class.
template <class X>
struct type_caster<X, enable_if_t<norvex::py::AccessorType<X>::defined>> {
  using Value = X;
  static constexpr auto Name = norvex::py::AccessorType<X>::descr;
  template <typename T_>
  using Cast = movable_cast_t<T_>;
  template <typename T_>
  static constexpr bool can_cast() {
    return true;
  }
  bool from_python(handle, uint8_t, cleanup_list*) noexcept { return false; }
  static handle from_cpp(const X& value, rv_policy, cleanup_list*) noexcept {
    try {
      if constexpr (norvex::py::is_related_elements_adapter<X>::value) {
        return norvex::py::make_related_elements_view(value).release();
      } else {
        return norvex::py::make_accessor(value).release();
      }
    } catch (...) {
      return handle();
    }
  }
};

}  // namespace nanobind::detail
