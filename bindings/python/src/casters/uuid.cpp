// Conversion of element identifiers from and to `uuid.UUID`.
#include "casters/uuid.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstring>

#include "core/contract.hpp"

namespace norvex::py {

namespace nb = nanobind;

namespace {

nb::detail::import_cache uuid_class{"uuid", "UUID"};

}  // namespace

nb::handle python_uuid_class() { return uuid_class.get(); }

bool uuid_from_python(nb::handle source, UUID& uuid) noexcept {
  try {
    if (!nb::isinstance(source, python_uuid_class())) return false;
    nb::object bytes = source.attr("int").attr("to_bytes")(16);
    // `int` and `to_bytes` of a subclass may give anything; only 16 bytes are an identifier.
    if (!PyBytes_Check(bytes.ptr()) ||
        PyBytes_GET_SIZE(bytes.ptr()) != static_cast<Py_ssize_t>(uuid.size())) {
      return false;
    }
    std::memcpy(uuid.data, PyBytes_AS_STRING(bytes.ptr()), uuid.size());
    return true;
  } catch (...) {
    // A Python error while reading the value makes the object not convertible; the error is dropped.
    return false;
  }
}

nb::handle uuid_to_python(const UUID& uuid) noexcept {
  char digits[33];
  const auto written = fmt::format_to_n(digits, 32, "{:02x}", fmt::join(uuid.begin(), uuid.end(), ""));
  NORVEX_POSTCONDITION(written.size == 32);
  digits[32] = '\0';
  try {
    return python_uuid_class()(nb::str(digits, 32)).release();
  } catch (nb::python_error& error) {
    error.restore();
    return nb::handle();
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "uuid conversion failed");
    return nb::handle();
  }
}

}  // namespace norvex::py
