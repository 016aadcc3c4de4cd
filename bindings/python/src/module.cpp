// Entry point of the extension module norvex.core.
#include "core/build_info.hpp"

#include <nanobind/nanobind.h>

#include <cstdint>

namespace nb = nanobind;

namespace {

// Gets or creates `parent.name` in sys.modules and binds it as an attribute of its parent.
nb::module_ make_submodule(nb::module_& parent, const char* name, const char* doc) {
  nb::module_ submodule = parent.def_submodule(name, doc);
  return submodule;
}

void bind_version(nb::module_& core) {
  nb::module_ version = make_submodule(core, "version", "Structured access to Norvex version");
  version.attr("major") = std::uint64_t{NORVEX_VERSION_MAJOR};
  version.attr("minor") = std::uint64_t{NORVEX_VERSION_MINOR};
  version.attr("patch") = std::uint64_t{NORVEX_VERSION_PATCH};
  version.attr("sha") = NORVEX_BUILD_COMMIT;
  version.attr("timestamp") = NORVEX_BUILD_TIME;
  version.def(
      "date",
      []() {
        nb::module_ datetime = nb::module_::import_("datetime");
        return datetime.attr("datetime").attr("fromisoformat")(NORVEX_BUILD_TIME);
      },
      nb::sig("def date() -> datetime.datetime"), "Datetime of when Norvex was built");
}

}  // namespace

NB_MODULE(core, m) {
  m.doc() = "Norvex\n======\n\n**Native Norvex module for Python.**\n";
  m.attr("__version__") = NORVEX_VERSION_TEXT;
  bind_version(m);
}
