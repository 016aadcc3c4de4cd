// Entry point of the extension module norvex.core.
#include <nanobind/nanobind.h>

#include <string_view>

#include "core/version.hpp"
#include "crash_reports/crash_handlers.hpp"

namespace nb = nanobind;

namespace {

void bind_version(nb::module_& core) {
  nb::module_ version = core.def_submodule("version", "Structured access to Norvex version");
  const norvex::VersionNumbers numbers = norvex::version_numbers();
  version.attr("major") = numbers.major;
  version.attr("minor") = numbers.minor;
  version.attr("patch") = numbers.patch;
  version.attr("sha") = nb::str(norvex::build_commit().data(), norvex::build_commit().size());
  version.attr("timestamp") = nb::str(norvex::build_time().data(), norvex::build_time().size());
  version.def(
      "date",
      []() {
        nb::module_ datetime = nb::module_::import_("datetime");
        const std::string_view timestamp = norvex::build_time();
        return datetime.attr("datetime").attr("fromisoformat")(nb::str(timestamp.data(), timestamp.size()));
      },
      nb::sig("def date() -> datetime.datetime"), "Datetime of when Norvex was built");
}

// Crash reports are uploaded from here on, unless switched off; they are only ever sent to an
// upload address that the host sets.
void bind_debug(nb::module_& core) {
  nb::module_ debug = core.def_submodule("debug");
  debug.def("set_crash_report_upload", &norvex::crash_reports::set_upload_enabled, nb::arg("enabled"),
            "Whether a crash report may be sent to the crash-report service (NORVEX_CRASH_REPORT_URL)");
  norvex::crash_reports::set_upload_enabled(true);
}

}  // namespace

NB_MODULE(core, m) {
  m.doc() = "Norvex\n======\n\n**Native Norvex module for Python.**\n";
  m.attr("__version__") = nb::str(norvex::version().data(), norvex::version().size());
  bind_version(m);
  bind_debug(m);
}
