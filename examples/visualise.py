"""Draws a SysML or KerML model file as an SVG diagram with norvex and Graphviz.

Usage: visualise.py MODEL OUT.svg [--nested] [--data DATA]

The model file is built, linked and analysed together with the standard library under `DATA/sysml.library`
(default: `../shared/data` beside the checkout, or the directory in NORVEX_SHARED_DATA); its model is then
transformed into a graph, rendered as DOT (a flat interconnection diagram, or nested clusters with
`--nested`) and laid out by Graphviz's `dot -Tsvg`, which must be installed. The exit status is 1 when the
model does not build or `dot` fails.
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys

from norvex import core
from norvex.core.experimental import viz
from norvex.core.experimental.viz import dot

LANGUAGES = {".kerml": "kerml", ".sysml": "sysml"}


def default_data() -> pathlib.Path:
    if "NORVEX_SHARED_DATA" in os.environ:
        return pathlib.Path(os.environ["NORVEX_SHARED_DATA"])
    return pathlib.Path(__file__).resolve().parents[2] / "shared" / "data"


def build(model: pathlib.Path, data: pathlib.Path):
    """The model's document, built with the standard library by one pipeline run; None when it fails."""
    library = sorted(p for p in (data / "sysml.library").rglob("*") if p.suffix in LANGUAGES)
    files = [(p, core.DocumentTier.StandardLibrary) for p in library] + [(model, core.DocumentTier.Project)]
    schedule = core.IOSchedule.make_empty_schedule(multithreaded=True)
    for path, tier in files:
        schedule.add_file(path, LANGUAGES[path.suffix], tier)
    executor = core.Executor()
    _, texts = executor.run(schedule)
    documents = []
    for text_handle, (path, tier) in zip(texts, files):
        with text_handle.lock() as text:
            options = core.DocumentOptions(text.url, LANGUAGES[path.suffix], tier)
        handle = core.Document.create_mt(options)
        with handle.lock() as document:
            document.text_document = text_handle
        documents.append(handle)
    pipeline = core.make_pipeline(core.PipelineOptions())
    result = executor.run(pipeline.schedule(documents, core.ScheduleOptions(core.ValidationTiming.OnType)))
    if not result:
        try:
            result.rethrow_exception()
        except Exception as error:  # the run's own failure
            print(f"building {model} failed: {error}", file=sys.stderr)
        return None
    return documents[-1]


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("model", type=pathlib.Path)
    parser.add_argument("out", type=pathlib.Path)
    parser.add_argument("--nested", action="store_true", help="draw ownership as nested clusters")
    parser.add_argument("--data", type=pathlib.Path, default=default_data())
    args = parser.parse_args(argv)
    if args.model.suffix not in LANGUAGES:
        print(f"{args.model}: not a .sysml or .kerml file", file=sys.stderr)
        return 1
    if shutil.which("dot") is None:
        print("Graphviz `dot` is not installed", file=sys.stderr)
        return 1

    handle = build(args.model, args.data)
    if handle is None:
        return 1
    graph = viz.Graph()
    with handle.lock() as document:
        viz.transform_to(graph, document.root_node)
    text = dot.render_nested(graph) if args.nested else dot.render_interconnection(graph)
    done = subprocess.run(["dot", "-Tsvg", "-o", str(args.out)], input=text, capture_output=True, text=True)
    if done.returncode != 0:
        print(done.stderr, file=sys.stderr, end="")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
