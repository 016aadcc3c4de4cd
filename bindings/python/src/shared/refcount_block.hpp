#pragma once

// The document keep-alive block `_ControlBlock` and the conversion of native objects into
// non-owning Python wrappers that keep such a block alive.

#include <nanobind/nanobind.h>

#include <utility>

#include "core/intrusive_refcount.hpp"

namespace norvex::py {

namespace nb = nanobind;

// Owns one reference on a reference-counted object, in practice a document. Every Python object
// that shows a part of that object holds the block through a keep-alive relation, so the object
// lives while anything of it is visible from Python.
struct RefcountBlock {
  Ref<AtomicIntrusiveBase> ref;
};

// A new `_ControlBlock` that owns `ref`.
nb::object make_refcount_block(Ref<AtomicIntrusiveBase> ref);

// The Python object of `object`: its existing wrapper when there is one, else a new non-owning
// wrapper of its most-derived registered type whose keep-alive parent is the block in `block`. An
// empty `block` first receives a new block holding `owner_ref()`; callers that convert many objects
// of one owner may pass the same slot for all of them.
template <class T, class OwnerRef>
nb::object wrap_in_block(T* object, nb::object& block, OwnerRef&& owner_ref) {
  if (nb::object existing = nb::find(object); existing.is_valid()) return existing;
  if (!block.is_valid()) block = make_refcount_block(std::forward<OwnerRef>(owner_ref)());
  return nb::cast(object, nb::rv_policy::reference_internal, block);
}

}  // namespace norvex::py
