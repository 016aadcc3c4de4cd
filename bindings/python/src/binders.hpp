#pragma once

// The binders that the module entry calls, in its order, each registering the classes and
// functions of one part into the module it is given.

#include <nanobind/nanobind.h>

namespace norvex::py {

namespace nb = nanobind;

// `_ControlBlock`, into `core._internal`.
void bind_refcount_block(nb::module_& internal);
// `U`, `WriteLocked`, `SharedMutex`.
void bind_locks(nb::module_& core);
// The URL support types, then the class `Url` under `name`, then `make_file_url` and `decode_path`.
void bind_url(nb::module_& core, const char* name);
// `bind_locks`, then `bind_url` with the class name "Url".
void bind_shared_types(nb::module_& core);
// `Symbol`, `FieldId`, `StateId`, `CstNode`.
void bind_cst(nb::module_& core);
// Positions, ranges, edits, data records, `TextDocument` and its registry.
void bind_text_documents(nb::module_& core);
// `VisitAction`, `LazyIterator`, `Stream`, `ContainerView`.
void bind_lazy_iterator(nb::module_& core);
// The document states `BuildState`, `DocumentState`, `DocumentTier`.
void bind_document_states(nb::module_& core);
// Identifiers, diagnostics, schedules, results, `Executor` and `BasicDocument`; returns `BasicDocument`.
nb::object bind_basic_parser(nb::module_& core);
// `core.gc` and its hook in `gc.callbacks`.
void bind_gc(nb::module_& core);
// `ide.lsp`.
void bind_ide(nb::module_& ide);
// `Graph`, `TransformationContext` and `transform_to` into `core.experimental.viz`, then its submodule
// `dot` through `bind_dot`.
void bind_viz(nb::module_& viz);
// The renderers and render functions into `core.experimental.viz.dot`.
void bind_dot(nb::module_& dot);

}  // namespace norvex::py
