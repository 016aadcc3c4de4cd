#pragma once

// The binders of the model API that the module entry calls after the parsing API.

#include <nanobind/nanobind.h>

#include "sysml.pipeline/stages.hpp"

namespace norvex::py {

namespace nb = nanobind;

// `ModelLanguage` and `Document` (based on the `BasicDocument` class) with its factories.
void bind_model_document(nb::module_& core, nb::handle basic_document);
// `StaticIndex`, `Stdlib`, `Sema`, `build_model`, `collect_exports` and `sema_reset`.
void bind_sema_services(nb::module_& core);
// `PipelineOptions` and `make_pipeline` (after `bind_sema_services`).
void bind_pipeline_options(nb::module_& core);
// The model enumerations of the metamodel, each made by `register_enum` (generated).
void bind_model_enumerations(nb::module_& core);
// `SemaState` (generated).
void bind_sema_state(nb::module_& core);
// The model API in its order: the views (`bind_lazy_iterator`), the enumerations, `SemaState`, `AstNode`
// and `TNode`, `Element` and `TElement`, then the other metaclass classes in creation order, then the
// properties of each class (the generated binders, in creation order).
void bind_sysml(nb::module_& core);

}  // namespace norvex::py
