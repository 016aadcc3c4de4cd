// `bind_sysml`: the model API of norvex.core in its one order, so that every enumeration and base class
// exists before a class or signature names it; and the finishing steps of the metaclass classes.
#include <fmt/format.h>
#include <nanobind/nanobind.h>

#include <iterator>

#include "../binders.hpp"
#include "py_model/classes.hpp"
#include "py_model/docs.hpp"
#include "py_model/properties.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/types/element.hpp"
#include "sysml/accessors/accessors.hpp"
#include "sysml/binders.hpp"
#include "sysml/metaclass_classes.hpp"

namespace norvex::py {

void set_cpp_name(nb::handle cls, std::string_view cpp_name) {
  cls.attr("__cpp_name__") = nb::str(cpp_name.data(), cpp_name.size());
}

void finish_element_class(nb::handle cls, std::string_view cpp_name) {
  nb::class_<sysml::Element> element = nb::borrow<nb::class_<sysml::Element>>(cls);
  element.def("__str__", [](const sysml::Element& self) {
    fmt::memory_buffer text;
    fmt::format_to(std::back_inserter(text), "{}", self);
    return nb::str(text.data(), text.size());
  });
  set_cpp_name(cls, cpp_name);
}

nb::object make_type_var(const char* name, nb::handle bound) {
  return nb::module_::import_("typing").attr("TypeVar")(name, nb::arg("bound") = bound);
}

namespace {

void bind_ast_node_classes(nb::module_& core, generated::ClassHandles& classes) {
  nb::class_<AstNode<sysml::SysMLTraits>> ast_node(core, "AstNode", nb::supplement<std::uint8_t>(),
                                                   docs::AstNode::doc().data());
  bind_ast_node(core, ast_node);
  bind_owned_elements(ast_node);
  bind_segments_of_nodes();

  generated::register_element_class(core, classes, ast_node);
  core.attr("TElement") = make_type_var("TElement", classes[0]);
  generated::register_metaclass_classes_0(core, classes);
  generated::register_metaclass_classes_1(core, classes);
  generated::register_metaclass_classes_2(core, classes);
  generated::register_metaclass_classes_3(core, classes);
}

void bind_model_properties(nb::module_& core) {
  // Every class exists now, so each binder's STD and signatures can name any of them, and the accessor
  // classes that properties return.
  bind_accessors(core);
  generated::bind_model_properties_0(core);
  generated::bind_model_properties_1(core);
  generated::bind_model_properties_2(core);
  generated::bind_model_properties_3(core);
}

}  // namespace

void bind_sysml(nb::module_& core, nb::handle basic_document) {
  // One list: a later step names, derives from or takes defaults from what an earlier one registered.
  // Steps whose services are not bound yet are left out.
  generated::ClassHandles classes;
  bind_model_document(core, basic_document);  // Document (needs DocumentTier for its defaults)
  bind_stdlib(core);                          // the standard-library cache
  bind_static_index(core);
  bind_pipeline_options(core);  // PipelineOptions, make_pipeline
  bind_lazy_iterator(core);     // VisitAction, LazyIterator, Stream, ContainerView
  bind_model_enumerations(core);
  bind_operators(core);  // ExplicitOperator, Operator
  bind_model_language(core);
  bind_sema_state(core);
  bind_qualified_names(core);            // QualifiedName, Path
  bind_ast_node_classes(core, classes);  // AstNode, TNode, owned_elements, Element, TElement, ...
  bind_model_properties(core);
  bind_sema(core);  // Sema, collect_exports, build_model, sema_reset
}

}  // namespace norvex::py
