"""Times full semantic tokens of the largest standard-library file from Python, built and linked with the
rest of the library, as the native benchmark `BM_FullTokens` of sysml.ide does: one highlighting call into
a reused builder plus `build()`, per encoding, with multi-line tokens split.

    PYTHONPATH=build/default/python taskset -c 1-7 python3 python/benchmarks/semantic_tokens_bench.py [runs]

Prints, per encoding, the median wall time and the median processor time of the calling thread for one
call over `runs` timed repetitions (default 7), each the mean of a loop long enough to take about 0.2 s, and
the token count. On a loaded machine compare processor times: wall times then include waiting for a core.
"""

import os
import pathlib
import statistics
import sys
import time
import timeit

from norvex.core import (
    Document,
    DocumentOptions,
    DocumentTier,
    Executor,
    IOSchedule,
    PipelineOptions,
    ScheduleOptions,
    ValidationTiming,
    make_pipeline,
)
from norvex.core.ide.lsp import PositionEncodingKind, SemanticTokensBuilder, build_full_semantic_tokens

DATA = pathlib.Path(os.environ.get("NORVEX_SHARED_DATA", "/work/shared/data"))
LARGEST = "ISQAtomicNuclear.sysml"
LANGUAGES = {".kerml": "kerml", ".sysml": "sysml"}


def built_library():
    files = sorted(p for p in (DATA / "sysml.library").rglob("*") if p.suffix in LANGUAGES)
    schedule = IOSchedule.make_empty_schedule(True)
    for path in files:
        schedule.add_file(path, LANGUAGES[path.suffix], DocumentTier.StandardLibrary)
    _, texts = Executor().run(schedule)
    handles = []
    for path, text_handle in zip(files, texts):
        with text_handle.lock() as text:
            options = DocumentOptions(text.url, LANGUAGES[path.suffix], DocumentTier.StandardLibrary)
        handle = Document.create_mt(options)
        with handle.lock() as document:
            document.text_document = text_handle
        handles.append((path, handle))
    result = Executor().run(make_pipeline(PipelineOptions()).schedule([h for _, h in handles],
                                                                      ScheduleOptions(ValidationTiming.Never)))
    assert result, "the library did not build"
    return handles


def main(runs: int) -> None:
    handles = built_library()
    largest = max(handles, key=lambda item: item[0].stat().st_size)
    assert largest[0].name == LARGEST, largest[0]
    with largest[1].lock() as document:
        pass
    builder = SemanticTokensBuilder()
    print(f"{largest[0].name}: {largest[0].stat().st_size} bytes, {runs} runs")
    for encoding in (PositionEncodingKind.Utf8, PositionEncodingKind.Utf16):
        def once():
            build_full_semantic_tokens(document, encoding, False, builder)
            return builder.build()

        tokens = len(once().data) // 5
        loops, _ = timeit.Timer(once).autorange()
        wall = [t / loops for t in timeit.Timer(once).repeat(repeat=runs, number=loops)]
        cpu = [t / loops for t in timeit.Timer(once, timer=time.thread_time).repeat(repeat=runs, number=loops)]
        print(f"  {encoding.name}: wall {statistics.median(wall) * 1e3:.3f} ms, cpu {statistics.median(cpu) * 1e3:.3f} ms,"
              f" {tokens} tokens, {loops} calls per run")

if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 7)
