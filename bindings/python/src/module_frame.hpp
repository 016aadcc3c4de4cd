#pragma once

// The guarded construction of an extension module: any failure while building it becomes
// `ImportError`, and neither the module nor its submodules are left behind.

#include <nanobind/nanobind.h>

#include <exception>

namespace norvex::py {

namespace nb = nanobind;

// Creates the module of `definition` (single-phase initialisation), registers it with nanobind and
// runs `build` on it. Any exception from `build` becomes `ImportError` with the exception's message;
// the half-built module and every submodule it put into `sys.modules` are then released, and the
// result is null.
PyObject* create_module(PyModuleDef& definition, void (*build)(nb::module_&)) noexcept;

// Exception translator: a Boost system error (Boost.URL's among them) reaches Python as
// `RuntimeError` with the error's own message, without the category and source location that
// its `what()` appends.
void translate_system_error(const std::exception_ptr& exception, void* payload);

}  // namespace norvex::py
