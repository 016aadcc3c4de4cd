#pragma once

// The binders of the model API that the module entry calls after the parsing API.

#include <nanobind/nanobind.h>

#include "sysml.model/types/element.hpp"
#include "sysml.pipeline/stages.hpp"

namespace norvex::py {

namespace nb = nanobind;

// `Document` (based on the `BasicDocument` class) with its factories.
void bind_model_document(nb::module_& core, nb::handle basic_document);
// `Document.root_node`, `nodes` and `all_nodes` with their iterator classes, on the `Document` class.
void bind_document_nodes(nb::handle document_class);
// `Stdlib`, the standard-library cache.
void bind_stdlib(nb::module_& core);
// `StaticIndex`.
void bind_static_index(nb::module_& core);
// `Sema`, `build_model`, `collect_exports` and `sema_reset`.
void bind_sema(nb::module_& core);
// `PipelineOptions` and `make_pipeline` (after `bind_stdlib` and `bind_static_index`).
void bind_pipeline_options(nb::module_& core);
// `ModelLanguage`, `KerML` first.
void bind_model_language(nb::module_& core);
// `ExplicitOperator` and `Operator` with `__str__` and `from_string`.
void bind_operators(nb::module_& core);
// The model enumerations of the metamodel, each made by `register_enum` (generated).
void bind_model_enumerations(nb::module_& core);
// `SemaState` (generated).
void bind_sema_state(nb::module_& core);
// `QualifiedName` and `Path`, mutable sequences of name (or position) segments.
void bind_qualified_names(nb::module_& core);
// `AstNode`'s members and the module attribute `TNode`, in their order.
void bind_ast_node(nb::module_& core, nb::class_<AstNode<sysml::SysMLTraits>>& cls);
// `AstNode.owned_elements`, the lazy view of every directly owned element.
void bind_owned_elements(nb::class_<AstNode<sysml::SysMLTraits>>& cls);
// `DocumentSegment.from_node`, `from_node_field` and `from_node_symbol` (after `AstNode`).
void bind_segments_of_nodes();
// The model API in its one order (`bind_sysml_steps` in model.cpp), from `Document` (based on the
// `BasicDocument` class) to the semantic services.
void bind_sysml(nb::module_& core, nb::handle basic_document);

}  // namespace norvex::py
