// `core.experimental.viz` (the graph, the transformation context and `transform_to`) and
// `core.experimental.viz.dot` (the two reusable DOT renderers and their module-level functions). Every call
// holds the interpreter lock, except `transform_to` while it waits for the reader lock of the root's text
// document: a pipeline worker that holds the writer lock may need the interpreter lock to finish.

#include <nanobind/nanobind.h>

#include <cstdint>
#include <memory>

#include "binders.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "viz/dot.hpp"
#include "viz/transform.hpp"

namespace norvex::py {

// The Python `TransformationContext`: the context it owns.
struct VizTransformCtx {
  std::unique_ptr<sysml::viz::TransformationContext> context =
      std::make_unique<sysml::viz::TransformationContext>();
};

using InterconnectionRenderer = sysml::viz::InterconnectionRenderer;
using NestedRenderer = sysml::viz::NestedRenderer;

namespace {

using sysml::viz::Graph;
using sysml::viz::RenderOutput;

nb::str to_str(const RenderOutput& output) { return nb::str(output.data(), output.size()); }

void release_interpreter_while(fs::FunctionRef<void()> wait) {
  nb::gil_scoped_release released;
  wait();
}

void transform(Graph& graph, const sysml::Namespace& root, VizTransformCtx* context) {
  sysml::viz::TransformOptions options{true, true, true, true, true, nullptr, &release_interpreter_while};
  if (context != nullptr) options.context = context->context.get();
  sysml::viz::transform_to(graph, root, options);
}

constexpr const char* viz_doc = R"doc(
    Submodule for generating SysML visualisations.

    Features here are in very early stages and are subject to change.

    Implemented:

    - hierarchical nodes and edges
    - binary edges
    - n-ary edges
    - metadata prefixes
    - annotating elements
    - DOT nested and interconnection diagrams
    - edges from types, such as connections and flows
    - rendering common type declarations, including heritage and feature values

    To be implemented:

    - type specific declarations, such as connectors
    - inserting cross-referenced elements
    - inserting and modifying nodes and edges manually
    - more graph types
    - more render targets
    - embedded hyperlinks
    - semantically highlighted SysML text
    - styling
    - layouting
  )doc";

constexpr const char* renderer_init_doc = R"doc(
    Construct a renderer.

    The ``indent`` argument controls the initial indentation, which is mainly
    useful when combining the output of several renderers.
  )doc";

// The body and document writers of one renderer kind, shared by its methods and module functions.
template <class Renderer, void (*Body)(Renderer&, RenderOutput&, const Graph&),
          void (*Document)(Renderer&, RenderOutput&, const Graph&)>
struct RenderCalls {
  static nb::str render(Renderer& renderer, const Graph& graph) {
    RenderOutput output;
    Document(renderer, output, graph);
    return to_str(output);
  }
  static nb::str render_body(Renderer& renderer, const Graph& graph) {
    RenderOutput output;
    Body(renderer, output, graph);
    return to_str(output);
  }
  static nb::str render_with(const Graph& graph, std::uint16_t indent) {
    Renderer renderer(indent);
    return render(renderer, graph);
  }
  static nb::str render_body_with(const Graph& graph, std::uint16_t indent) {
    Renderer renderer(indent);
    return render_body(renderer, graph);
  }
};

using InterconnectionCalls = RenderCalls<InterconnectionRenderer, &sysml::viz::render_interconnection_body,
                                         &sysml::viz::render_interconnection_document>;
using NestedCalls =
    RenderCalls<NestedRenderer, &sysml::viz::render_nested_body, &sysml::viz::render_nested_document>;

}  // namespace

void bind_dot(nb::module_& dot) {
  dot.doc() = "Submodule for rendering DOT graphs.";

  nb::class_<InterconnectionRenderer>(dot, "InterconnectionRenderer",
                                      "A reusable interconnection renderer to DOT graph.")
      .def(nb::init<std::uint16_t>(), nb::arg("indent") = 0, renderer_init_doc)
      .def_rw("indent", &InterconnectionRenderer::indent, "Indentation level")
      .def("render", &InterconnectionCalls::render, nb::arg("graph"),
           "Render a self-contained interconnection diagram.")
      .def("render_body", &InterconnectionCalls::render_body, nb::arg("graph"), R"doc(
          Render only the contents of an interconnection diagram, without the
          surrounding ``digraph``. Use it to add your own graph options or to
          insert the contents into another diagram.
        )doc");
  dot.def("render_interconnection", &InterconnectionCalls::render_with, nb::arg("graph"),
          nb::arg("indent") = 0,
          R"doc(
          Render a self-contained interconnection diagram.

          When rendering several diagrams, reuse an ``InterconnectionRenderer``
          instead, for performance.
        )doc");
  dot.def("render_interconnection_body", &InterconnectionCalls::render_body_with, nb::arg("graph"),
          nb::arg("indent") = 0, R"doc(
          Render only the contents of an interconnection diagram, without the
          surrounding ``digraph``. Use it to add your own graph options or to
          insert the contents into another diagram.

          When rendering several diagrams, reuse an ``InterconnectionRenderer``
          instead, for performance.
        )doc");

  nb::class_<NestedRenderer>(dot, "NestedRenderer", R"doc(
      A reusable nested renderer to DOT graph.

      Note that due to limitations of ``dot``, some labels may not be centred.
    )doc")
      .def(nb::init<std::uint16_t>(), nb::arg("indent") = 0, renderer_init_doc)
      .def_rw("indent", &NestedRenderer::indent, "Indentation level")
      .def("render", &NestedCalls::render, nb::arg("graph"), "Render a self-contained nested diagram.")
      .def("render_body", &NestedCalls::render_body, nb::arg("graph"), R"doc(
          Render only the contents of a nested diagram, without the surrounding
          ``digraph``. Use it to add your own graph options or to insert the
          contents into another diagram.

          A ``compound=true`` statement is needed in the root scope to clip
          edges correctly at nodes with nested children.
        )doc");
  dot.def("render_nested", &NestedCalls::render_with, nb::arg("graph"), nb::arg("indent") = 0, R"doc(
          Render a self-contained nested diagram.

          When rendering several diagrams, reuse a ``NestedRenderer`` instead,
          for performance.
        )doc");
  dot.def("render_nested_body", &NestedCalls::render_body_with, nb::arg("graph"), nb::arg("indent") = 0,
          R"doc(
          Render only the contents of a nested diagram, without the surrounding
          ``digraph``. Use it to add your own graph options or to insert the
          contents into another diagram.

          A ``compound=true`` statement is needed in the root scope to clip
          edges correctly at nodes with nested children.

          When rendering several diagrams, reuse a ``NestedRenderer`` instead,
          for performance.
        )doc");
}

void bind_viz(nb::module_& viz) {
  viz.doc() = viz_doc;

  nb::class_<Graph>(viz, "Graph", R"doc(
      Data structure for SysML graphs.

      Attributes and methods will be added as the internal API stabilises.
    )doc")
      .def(nb::init<>())
      .def("clear", &Graph::clear, R"doc(
          Clear all nodes and edges.

          Note that node and edge ids will be reused in an unspecified order.
        )doc");

  nb::class_<VizTransformCtx>(viz, "TransformationContext",
                              "Reusable context for transforming SysML models into graphs.")
      .def(nb::init<>());

  viz.def("transform_to", &transform, nb::arg("graph"), nb::arg("root"),
          nb::arg("context").none() = nb::none(),
          R"doc(
          Insert the model rooted at ``root`` into ``graph``.

          Note that edges between different root subtrees may not be created.

          When calling this repeatedly, pass a ``context`` for performance.
        )doc");

  nb::module_ dot = viz.def_submodule("dot");
  bind_dot(dot);
}

}  // namespace norvex::py
