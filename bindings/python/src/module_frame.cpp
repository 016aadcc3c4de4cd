// The guarded construction of an extension module.
#include "module_frame.hpp"

#include <boost/system/system_error.hpp>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace norvex::py {

namespace {

std::string message_of(const std::exception_ptr& exception) {
  try {
    std::rethrow_exception(exception);
  } catch (nb::python_error& error) {
    try {
      return nb::str(error.value()).c_str();
    } catch (...) {
      return error.what();
    }
  } catch (const boost::system::system_error& error) {
    return error.code().message();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error while building the module";
  }
}

// Drops the entries of `sys.modules` below `prefix` ("<module>.").
void forget_submodules(std::string_view prefix) noexcept {
  PyObject* modules = PyImport_GetModuleDict();
  std::vector<PyObject*> doomed;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t position = 0;
  while (PyDict_Next(modules, &position, &key, &value)) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_Check(key) ? PyUnicode_AsUTF8AndSize(key, &size) : nullptr;
    if (text == nullptr) {
      PyErr_Clear();
      continue;
    }
    if (std::string_view(text, static_cast<std::size_t>(size)).starts_with(prefix)) {
      Py_INCREF(key);
      doomed.push_back(key);
    }
  }
  for (PyObject* name : doomed) {
    if (PyDict_DelItem(modules, name) != 0) PyErr_Clear();
    Py_DECREF(name);
  }
}

}  // namespace

void translate_system_error(const std::exception_ptr& exception, void*) {
  try {
    std::rethrow_exception(exception);
  } catch (const boost::system::system_error& error) {
    PyErr_SetString(PyExc_RuntimeError, error.code().message().c_str());
  }
}

PyObject* create_module(PyModuleDef& definition, void (*build)(nb::module_&)) noexcept {
  PyObject* module = PyModule_Create2(&definition, PYTHON_ABI_VERSION);
  if (module == nullptr) return nullptr;
  if (!nb::register_module(module)) {
    Py_DECREF(module);
    return nullptr;
  }
  std::exception_ptr failure;
  try {
    nb::module_ handle = nb::borrow<nb::module_>(module);
    build(handle);
    return module;
  } catch (...) {
    failure = std::current_exception();
  }
  std::string message = message_of(failure);
  std::string prefix = PyModule_GetName(module) ? PyModule_GetName(module) : definition.m_name;
  PyErr_Clear();
  forget_submodules(prefix + ".");
  Py_DECREF(module);
  PyErr_SetString(PyExc_ImportError, message.c_str());
  return nullptr;
}

}  // namespace norvex::py
