// `PipelineOptions` and `make_pipeline`: the pipeline of the two languages "kerml" and "sysml" over the
// shared index, library cache and rule registries of one options record.
#include <nanobind/stl/shared_ptr.h>

#include "basic_parser/pipeline.hpp"
#include "sysml.pipeline/make_pipeline.hpp"
#include "sysml/binders.hpp"

namespace norvex::py {

void bind_pipeline_options(nb::module_& core) {
  nb::class_<sysml::PipelineOptions> options(core, "PipelineOptions",
                                             "Options for ``Pipeline`` construction.");
  options.def(nb::init<>(), R"doc(
        Constructor for pipeline options.

        A new, empty index of exported names and a new standard library cache are made for the
        options; every run of a pipeline made from them updates both.
        )doc");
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
