"""Builds the standard library and example models with norvex and prints their diagnostics.

Usage: example.py [DATA] [--model PATH ...]

DATA holds `sysml.library` and `models` (default: `../shared/data` beside the checkout, or the
directory in NORVEX_SHARED_DATA). Every `.kerml` and `.sysml` file of the library is loaded as a
standard-library document; the models are every such file under `DATA/models`, or the given
`--model` files and directories. All of them are read by one I/O schedule, built, linked and
validated by one pipeline run, the library at its own tier (`validation_tier = StandardLibrary`), and
the diagnostics of each model are printed with counts per stage, severity and code; the library's own
diagnostics are only counted, by severity and code, on lines of their own. The exit status is 1 when
the run itself failed.
"""

import argparse
import collections
import os
import pathlib
import sys

from norvex import core

LANGUAGES = {".kerml": "kerml", ".sysml": "sysml"}


def default_data() -> pathlib.Path:
    if "NORVEX_SHARED_DATA" in os.environ:
        return pathlib.Path(os.environ["NORVEX_SHARED_DATA"])
    return pathlib.Path(__file__).resolve().parents[2] / "shared" / "data"


def model_files(root: pathlib.Path) -> list[pathlib.Path]:
    if root.is_file():
        return [root]
    return sorted(p for p in root.rglob("*") if p.suffix in LANGUAGES and p.is_file())


def load(executor, files):
    """Reads every (path, tier) on the executor's workers; returns their text documents in order."""
    schedule = core.IOSchedule.make_empty_schedule(multithreaded=True)
    for path, tier in files:
        schedule.add_file(path, LANGUAGES[path.suffix], tier)
    _, texts = executor.run(schedule)
    return texts


def make_document(text_handle, path, tier):
    """A multi-threaded model document over a loaded text, so the run can release the interpreter lock."""
    with text_handle.lock() as text:
        options = core.DocumentOptions(text.url, LANGUAGES[path.suffix], tier)
    handle = core.Document.create_mt(options)
    with handle.lock() as document:
        document.text_document = text_handle
    return handle


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("data", nargs="?", type=pathlib.Path, default=default_data())
    parser.add_argument("--model", action="append", type=pathlib.Path, default=[],
                        help="a model file or directory (default: DATA/models)")
    parser.add_argument("--colours", action="store_true", help="colour the diagnostics")
    args = parser.parse_args(argv)

    library = model_files(args.data / "sysml.library")
    if not library:
        print(f"no standard library under {args.data / 'sysml.library'}", file=sys.stderr)
        return 1
    models = [f for root in (args.model or [args.data / "models"]) for f in model_files(root)]
    files = [(p, core.DocumentTier.StandardLibrary) for p in library]
    files += [(p, core.DocumentTier.Project) for p in models]

    executor = core.Executor()
    texts = load(executor, files)
    documents = [make_document(text, path, tier) for text, (path, tier) in zip(texts, files)]

    pipeline = core.make_pipeline(core.PipelineOptions())
    # Every tier is validated, the library's included, so that its figures below are those of a validation.
    options = core.ScheduleOptions(core.ValidationTiming.OnType,
                                   validation_tier=core.DocumentTier.StandardLibrary)
    result = executor.run(pipeline.schedule(documents, options))
    if not result:
        try:
            result.rethrow_exception()
        except Exception as error:  # the run's own failure, not a problem in a model
            print(f"the run failed: {error}", file=sys.stderr)
        return 1

    # The library's own diagnostics are counted apart; only the models' are printed.
    counts = collections.Counter()
    library_counts = collections.Counter()
    format_options = core.DiagnosticFormatOptions(colours=args.colours, draw_tree=core.TreeDrawing.Unicode)
    for (path, tier), text_handle, diagnostics in zip(files, texts, result.diagnostics):
        stages = {"parser": list(diagnostics.parser), "sema": list(diagnostics.sema),
                  "validation": list(diagnostics.validation)}
        everything = [d for stage in stages.values() for d in stage]
        if tier == core.DocumentTier.StandardLibrary:
            library_counts.update((d.severity.name.lower(), d.code or "-") for d in everything)
            continue
        if not everything:
            continue
        for stage, found in stages.items():
            counts.update((stage, d.severity.name.lower(), d.code) for d in found)
        with text_handle.lock() as text:
            source = text.text
        context = core.DiagnosticContext(source, str(path))
        print(core.format_diagnostics(everything, context, format_options), end="")

    times = result.total_times
    print(f"{len(library)} library and {len(models)} model documents; parse {times.ast.total_seconds():.3f} s, "
          f"sema {times.sema.total_seconds():.3f} s, validation {times.validate.total_seconds():.3f} s, "
          f"total {times.total.total_seconds():.3f} s")
    by_severity = collections.Counter()
    for (severity, _), n in library_counts.items():
        by_severity[severity] += n
    print("standard library, validated at its own tier: "
          + ", ".join(f"{by_severity[s]} {s}" for s in ("error", "warning", "information", "hint")))
    for (severity, code), n in sorted(library_counts.items()):
        print(f"  library {severity} {code}: {n}")
    by_stage = collections.Counter()
    for (stage, severity, _), n in counts.items():
        by_stage[(stage, severity)] += n
    for stage in ("parser", "sema", "validation"):
        line = ", ".join(f"{by_stage[(stage, s)]} {s}" for s in ("error", "warning", "information", "hint"))
        print(f"{stage}: {line}")
    by_code = collections.Counter()
    for (_, _, code), n in counts.items():
        by_code[code] += n
    for code, n in sorted(by_code.items()):
        print(f"  {code}: {n}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
