#pragma once

// Conversion of element identifiers (`norvex::UUID`) from and to Python's `uuid.UUID`.

#include <nanobind/nanobind.h>

#include "core/uuid.hpp"

namespace norvex::py {

// The class `uuid.UUID`, looked up once.
nanobind::handle python_uuid_class();

// Fills `uuid` from a `uuid.UUID` (subclasses included) whose `int` gives exactly 16 bytes; false for
// anything else, with no Python error left behind.
bool uuid_from_python(nanobind::handle source, UUID& uuid) noexcept;

// A new `uuid.UUID` with the identifier's bytes; null with the Python error set when that fails.
nanobind::handle uuid_to_python(const UUID& uuid) noexcept;

}  // namespace norvex::py

namespace nanobind::detail {

template <>
struct type_caster<norvex::UUID> {
  NB_TYPE_CASTER(norvex::UUID, const_name("uuid.UUID"))

  bool from_python(handle src, uint32_t, cleanup_list*) noexcept {
    return norvex::py::uuid_from_python(src, value);
  }

  static handle from_cpp(const norvex::UUID& uuid, rv_policy, cleanup_list*) noexcept {
    return norvex::py::uuid_to_python(uuid);
  }
};

}  // namespace nanobind::detail
