// Entry point of the extension module norvex.core: the module attributes, the small submodules
// and the binders of every Python-facing part, called in an order in which each binder finds the
// classes that its signatures and base classes name already registered.
#include <nanobind/nanobind.h>

#include <string_view>

#include "binders.hpp"
#include "core/version.hpp"
#include "crash_reports/crash_handlers.hpp"
#include "module_doc.hpp"
#include "module_frame.hpp"
#include "sysml/binders.hpp"

namespace nb = nanobind;

namespace {

nb::str to_str(std::string_view text) { return nb::str(text.data(), text.size()); }

void bind_version(nb::module_& core) {
  nb::module_ version = core.def_submodule("version", "Structured access to Norvex version");
  const norvex::VersionNumbers numbers = norvex::version_numbers();
  version.attr("major") = numbers.major;
  version.attr("minor") = numbers.minor;
  version.attr("patch") = numbers.patch;
  version.attr("sha") = to_str(norvex::build_commit());
  version.attr("timestamp") = to_str(norvex::build_time());
  version.def(
      "date",
      []() {
        nb::module_ datetime = nb::module_::import_("datetime");
        return datetime.attr("datetime").attr("fromisoformat")(to_str(norvex::build_time()));
      },
      nb::sig("def date() -> datetime.datetime"), "Datetime of when Norvex was built");
}

void bind_debug(nb::module_& core) {
  nb::module_ debug = core.def_submodule("debug", R"doc(
      Various debugging related utilities.

      Typically, utilities defined here will not be used.
    )doc");
  debug.def(
      "set_leak_warnings", [](bool enabled) { nb::set_leak_warnings(enabled); },
      "Toggle ``nanobind`` leak reporting.");
  // Crash reports are uploaded from here on, unless switched off; they are only ever sent to an upload
  // address that the host sets (NORVEX_CRASH_REPORT_URL).
  norvex::crash_reports::set_upload_enabled(true);
  debug.def(
      "set_crash_report_upload", [](bool enabled) { norvex::crash_reports::set_upload_enabled(enabled); },
      "Toggle automatic anonymous crash report uploads. This is enabled by default.");
}

void bind_experimental(nb::module_& core) {
  nb::module_ experimental = core.def_submodule("experimental", R"doc(
      Umbrella submodule for all experimental implementations.

      Be warned, that any features in this and children submodules are subject to
      breakages in both API and behaviour. Features may also be incomplete.

      Use at your own risk.
    )doc");
  experimental.attr("__unstable__") = true;
  nb::module_ viz = experimental.def_submodule("viz");
  norvex::py::bind_viz(viz);
}

void build_core(nb::module_& core) {
  nb::register_exception_translator(norvex::py::translate_system_error);
  core.doc() = norvex::py::module_docstring;
  core.attr("__version__") = to_str(norvex::version());
  bind_version(core);
  bind_debug(core);
  nb::module_ internal = core.def_submodule("_internal");
  norvex::py::bind_refcount_block(internal);
  core.attr("T") = nb::module_::import_("typing").attr("TypeVar")("T");

  norvex::py::bind_shared_types(core);
  norvex::py::bind_document_states(core);
  norvex::py::bind_cst(core);
  norvex::py::bind_text_documents(core);
  nb::object basic_document = norvex::py::bind_basic_parser(core);
  norvex::py::bind_sysml(core, basic_document);
  norvex::py::bind_gc(core);

  nb::module_ ide = core.def_submodule("ide", "Submodule for IDE related functions.");
  norvex::py::bind_ide(ide);
  bind_experimental(core);
}

PyModuleDef core_definition = {
    PyModuleDef_HEAD_INIT, "core", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" [[maybe_unused]] NB_EXPORT PyObject* PyInit_core() {
  return norvex::py::create_module(core_definition, build_core);
}
