// `PipelineOptions` and `make_pipeline`: the pipeline of the two languages "kerml" and "sysml" over the
// shared index, library cache and rule registries of one options record. An index or cache given from
// Python is held by the options (and every pipeline made from them) through its Python object.
#include <nanobind/stl/shared_ptr.h>

#include "basic_parser/pipeline.hpp"
#include "basic_parser/static_index.hpp"
#include "sysml.pipeline/make_pipeline.hpp"
#include "sysml/binders.hpp"

namespace norvex::py {

void bind_pipeline_options(nb::module_& core) {
  nb::class_<sysml::PipelineOptions> options(core, "PipelineOptions",
                                             "Options for ``Pipeline`` construction.");
  options.def(
      "__init__",
      [](sysml::PipelineOptions* self, std::shared_ptr<StaticIndex> static_index,
         std::shared_ptr<sysml::stdlib::Cached> lib) {
        new (self) sysml::PipelineOptions();
        if (static_index) self->static_index = std::move(static_index);
        if (lib) self->lib = std::move(lib);
      },
      nb::arg("static_index").none() = nb::none(), nb::arg("lib").none() = nb::none(),
      nb::sig(
          "def __init__(self, static_index: StaticIndex | None = None, lib: Stdlib | None = None) -> None"),
      R"doc(
        Constructor for pipeline options.

        ``static_index`` and ``lib`` default to a new, empty index of exported names and a new, empty
        standard library cache. Every run of a pipeline made from the options updates both, so an index
        and a cache shared by several options or kept across runs hold the names and library elements
        of every document those runs indexed.
        )doc");
  options.def_prop_rw(
      "static_index", [](const sysml::PipelineOptions& self) { return self.static_index; },
      [](sysml::PipelineOptions& self, std::shared_ptr<StaticIndex> index) {
        self.static_index = std::move(index);
      },
      "Index used to resolve globally accessible names.");
  options.def_prop_rw(
      "lib", [](const sysml::PipelineOptions& self) { return self.lib; },
      [](sysml::PipelineOptions& self, std::shared_ptr<sysml::stdlib::Cached> lib) {
        self.lib = std::move(lib);
      },

      "Standard library cache used to resolve elements for semantic constraints.");
  options.attr("__cpp_name__") = "norvex::sysml::PipelineOptions";

  core.def(
      "make_pipeline",
      [](const sysml::PipelineOptions& options) -> std::shared_ptr<Pipeline> {
        return sysml::make_pipeline(options);
      },
      nb::arg("options"), nb::sig("def make_pipeline(options: PipelineOptions, /) -> Pipeline"),
      "Creates a combined pipeline for parsing and analysing both KerML and SysML documents.");
}

}  // namespace norvex::py
