"""core.experimental.viz: graphs filled from models and rendered to DOT by the renderer objects and the
module-level functions."""

import inspect
import subprocess
import sys

import pytest

import _norvex_testing as testing
from norvex import core
from norvex.core.experimental import viz
from norvex.core.experimental.viz import dot

SOURCE = """package P {
  part def A { part c; }
  part a : A;
  part b : A { attribute x; }
  connection k connect a to b;
}"""


def parsed(source=SOURCE):
    handle, diagnostics = core.Document.parse_string_st(source, core.ModelLanguage.SysML)
    assert diagnostics == []
    return handle


def filled_graph(*args, **kwargs):
    """A graph filled from SOURCE; the arguments follow graph and root in the call of transform_to."""
    graph = viz.Graph()
    handle = parsed()
    with handle.lock() as document:
        viz.transform_to(graph, testing.root_element(document), *args, **kwargs)
    return graph


RENDERERS = [
    (dot.InterconnectionRenderer, "render", dot.render_interconnection),
    (dot.InterconnectionRenderer, "render_body", dot.render_interconnection_body),
    (dot.NestedRenderer, "render", dot.render_nested),
    (dot.NestedRenderer, "render_body", dot.render_nested_body),
]


@pytest.mark.parametrize(("cls", "method", "function"), RENDERERS)
@pytest.mark.parametrize("indent", [0, 2])
def test_functions_and_renderer_methods_agree(cls, method, function, indent):
    graph = filled_graph()
    renderer = cls(indent)
    text = getattr(renderer, method)(graph)
    assert "1 [" in text and "->" in text
    assert function(graph, indent) == text
    assert function(graph=graph, indent=indent) == text
    # A reused renderer writes the same again: its stack is empty and its indent unchanged.
    assert getattr(renderer, method)(graph) == text
    assert renderer.indent == indent


@pytest.mark.parametrize(("cls", "empty"), [
    (dot.InterconnectionRenderer, "digraph G {\n}"),
    (dot.NestedRenderer, "digraph G {\n  compound=true;\n}"),
])
def test_an_empty_graph_has_no_statements(cls, empty):
    assert cls().render(viz.Graph()) == empty
    assert cls().render_body(viz.Graph()) == ""


def test_indent_three_gives_eight_blanks():
    graph = filled_graph()
    renderer = dot.InterconnectionRenderer()
    renderer.indent = 3
    assert renderer.indent == 3
    lines = renderer.render(graph).splitlines()
    assert lines[0] == "digraph G {" and lines[-1] == "}"
    body = lines[1:-1]
    assert body and all(line.startswith(" " * 8) and line[8] != " " for line in body)


@pytest.mark.parametrize("indent", [-1, 70000, 1.5, "2"])
def test_an_indent_outside_sixteen_bits_is_refused(indent):
    graph = viz.Graph()
    for cls in (dot.InterconnectionRenderer, dot.NestedRenderer):
        with pytest.raises(TypeError):
            cls(indent)
        renderer = cls(5)
        with pytest.raises(TypeError):
            renderer.indent = indent
        assert renderer.indent == 5
    for function in (dot.render_interconnection, dot.render_interconnection_body, dot.render_nested,
                     dot.render_nested_body):
        with pytest.raises(TypeError):
            function(graph, indent)


def test_largest_indent_is_accepted():
    assert dot.NestedRenderer(65535).indent == 65535


def test_no_context_and_none_and_a_context_fill_alike():
    without = dot.render_interconnection(filled_graph())
    assert dot.render_interconnection(filled_graph(None)) == without
    context = viz.TransformationContext()
    assert dot.render_interconnection(filled_graph(context)) == without
    # The context is reusable.
    assert dot.render_interconnection(filled_graph(context=context)) == without


def test_transform_adds_and_clear_empties():
    graph = viz.Graph()
    handle = parsed()
    with handle.lock() as document:
        root = testing.root_element(document)
        viz.transform_to(graph, root)
        once = dot.render_interconnection_body(graph)
        viz.transform_to(graph, root)
    assert dot.render_interconnection_body(graph).count("[label=<") == 2 * once.count("[label=<")
    graph.clear()
    assert dot.render_interconnection(graph) == "digraph G {\n}"


@pytest.mark.parametrize("bad", ["graph", None, 3])
def test_wrong_arguments_are_type_errors(bad):
    graph = viz.Graph()
    handle = parsed()
    with handle.lock() as document:
        root = testing.root_element(document)
        with pytest.raises(TypeError):
            viz.transform_to(bad, root)
        with pytest.raises(TypeError):
            viz.transform_to(graph, bad)
        if bad is not None:
            with pytest.raises(TypeError):
                viz.transform_to(graph, root, bad)
    with pytest.raises(TypeError):
        dot.render_nested(bad)


def test_a_root_that_is_no_namespace_is_refused():
    handle = parsed()
    with handle.lock() as document:
        root = testing.root_element(document)
        (membership,) = testing.children(root).collect()
        assert not isinstance(membership, core.Namespace)
        with pytest.raises(TypeError):
            viz.transform_to(viz.Graph(), membership)


def doc(obj) -> str:
    return inspect.getdoc(obj) or ""


def test_documentation():
    assert core.experimental.__unstable__ is True
    assert "very early stages" in doc(viz) and "layouting" in doc(viz)
    assert doc(dot) == "Submodule for rendering DOT graphs."
    assert doc(viz.Graph).startswith("Data structure for SysML graphs.")
    assert "unspecified order" in doc(viz.Graph.clear)
    assert doc(viz.TransformationContext) == "Reusable context for transforming SysML models into graphs."
    assert "root subtrees" in doc(viz.transform_to)
    assert doc(dot.InterconnectionRenderer) == "A reusable interconnection renderer to DOT graph."
    assert "centred" in doc(dot.NestedRenderer)
    for cls in (dot.InterconnectionRenderer, dot.NestedRenderer):
        assert doc(getattr(cls, "indent")) == "Indentation level"
        assert "initial indentation" in doc(cls.__init__)
    assert "compound=true" in doc(dot.NestedRenderer.render_body)
    for function in (dot.render_interconnection, dot.render_interconnection_body, dot.render_nested,
                     dot.render_nested_body):
        assert "for performance" in doc(function)

WAIT_FOR_TEXT = """
import threading, time
import _norvex_testing as testing
from norvex import core
from norvex.core.experimental import viz
from norvex.core.experimental.viz import dot

handle, _ = core.Document.parse_string_mt("package P { part a; }", core.ModelLanguage.SysML)
with handle.lock() as document:
    text = document.text_document
held, calling = threading.Event(), threading.Event()

def writer():
    with text.lock():
        held.set()
        calling.wait()
        # Still holding the text, this thread needs the interpreter lock to go on: transform_to, waiting
        # for the text, must have given it up.
        time.sleep(0.2)

thread = threading.Thread(target=writer)
thread.start()
held.wait()
graph = viz.Graph()
with handle.lock() as document:
    calling.set()
    viz.transform_to(graph, testing.root_element(document))
thread.join()
print(dot.render_interconnection_body(graph).count("[label=<"))
"""


def test_transform_waits_for_the_text_without_the_interpreter_lock():
    done = subprocess.run([sys.executable, "-c", WAIT_FOR_TEXT], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "2"
