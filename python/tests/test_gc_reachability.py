"""core.gc over documents that depend on each other: a dense graph of imports and the standard library,
held from Python and collected again and again. Every collection ends, keeps every held document and
everything it depends on, and resets nothing."""

import gc
import re

import pytest

from norvex import core
from norvex.core import (
    Document,
    DocumentOptions,
    Executor,
    PipelineOptions,
    ScheduleOptions,
    TextDocument,
    Url,
    ValidationTiming,
    make_pipeline,
)

from shared_library import library_documents

DONE = re.compile(r"GC: done, (\d+) reachable, (\d+) unreachable, (\d+) collected")
COLLECTIONS = 50


@pytest.fixture(autouse=True)
def explicit_collections_only():
    """Only the test's own collections run, and they print their statistics and unreachable documents."""
    enabled = core.gc.isenabled()
    core.gc.disable()
    gc.collect()
    core.gc.collect()
    core.gc.set_debug(core.gc.Debug(stats=True, unreachable=True))
    yield
    core.gc.set_debug(core.gc.Debug())
    (core.gc.enable if enabled else core.gc.disable)()


def build(handles):
    schedule = make_pipeline(PipelineOptions()).schedule(handles, ScheduleOptions(ValidationTiming.Never))
    result = Executor(2).run(schedule)
    assert bool(result)
    return [list(diagnostics.sema) for diagnostics in result.diagnostics]


def collect_repeatedly(capfd):
    """The (reachable, unreachable, collected) of each of the collections, and their whole output."""
    capfd.readouterr()
    for _ in range(COLLECTIONS):
        core.gc.collect()
    err = capfd.readouterr().err
    return [tuple(int(n) for n in m) for m in DONE.findall(err)], err


def dag_documents(n):
    """Package P{k} imports every package below it, in ascending order; only the top one is returned."""
    handles = []
    for k in range(n):
        url = Url(f"file:///dag/p{k}.sysml")
        imports = "".join(f" private import P{j}::*;" for j in range(k))
        handle = Document.create_mt(DocumentOptions(url, "sysml"))
        with handle.lock() as document:
            document.text_document = TextDocument.create_mt(url, "sysml", f"package P{k} {{{imports} }}")
        handles.append(handle)
    assert build(handles) == [[] for _ in range(n)]
    return handles[-1]


def test_a_dense_import_graph_below_a_held_document_stays_whole(capfd):
    top = dag_documents(120)
    runs, err = collect_repeatedly(capfd)
    assert len(runs) == COLLECTIONS
    assert all(unreachable == 0 and collected == 0 for _, unreachable, collected in runs), err
    assert len({reachable for reachable, _, _ in runs}) == 1 and runs[0][0] >= 120
    assert "file:///dag/" not in err
    del top
    core.gc.set_debug(core.gc.Debug(stats=True))
    capfd.readouterr()
    core.gc.collect()
    (reachable, unreachable, collected), = [tuple(int(n) for n in m) for m in DONE.findall(capfd.readouterr().err)]
    assert unreachable == 120 and collected == 120


def test_the_library_held_from_python_stays_whole(capfd):
    library = library_documents()
    assert len(library) > 90
    build(library)
    runs, err = collect_repeatedly(capfd)
    assert len(runs) == COLLECTIONS
    assert all(unreachable == 0 and collected == 0 for _, unreachable, collected in runs), err
    assert len({reachable for reachable, _, _ in runs}) == 1 and runs[0][0] >= len(library)
