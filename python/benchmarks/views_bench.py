"""Times the lazy views of the model classes and element conversion from Python: `count()` and `collect()`
on a 1,000-item view (`comments` of a part that owns 1,000 comments), and `collect()` when the items
already have their Python objects (one registry lookup each) against when each must be made anew.

    PYTHONPATH=build/default/python taskset -c 1-7 python3 python/benchmarks/views_bench.py [runs]

Prints, per case, the median wall time and the median processor time of the calling thread for one call
over `runs` timed repetitions (default 7), each the mean of a loop long enough to take about 0.2 s. On a
loaded machine compare processor times: wall times then include waiting for a core.
"""

import statistics
import sys
import time
import timeit

import _norvex_testing as testing
from norvex.core import Document, ModelLanguage

ITEMS = 1000


def owner():
    source = "package P { part p { " + "comment /* c */ " * ITEMS + "} }"
    handle, diagnostics = Document.parse_string_st(source, ModelLanguage.SysML)
    assert diagnostics == [], diagnostics
    with handle.lock() as document:
        # The document's root (reached through the test-only module, the one that hands it out) owns the
        # package, which owns the part.
        (package,) = testing.owned_members(testing.root_element(document)).collect()
        (part,) = testing.owned_members(package).collect()
    return handle, part


def main(runs: int) -> None:
    handle, part = owner()
    view = part.comments
    assert view.count() == ITEMS
    kept = view.collect()

    def fresh_collect():
        # Nothing else holds the items: every call makes 1,000 objects and the list drops them again.
        del kept[:]
        return view.collect()

    cases = [
        ("count()", view.count),
        ("collect(), objects alive", view.collect),
        ("collect(), objects made anew", fresh_collect),
        ("at(999)", lambda: view.at(ITEMS - 1)),
    ]
    print(f"comments of a part with {ITEMS} comments, {runs} runs")
    for name, once in cases:
        if name == "collect(), objects alive":
            kept[:] = view.collect()
        loops, _ = timeit.Timer(once).autorange()
        wall = [t / loops for t in timeit.Timer(once).repeat(repeat=runs, number=loops)]
        cpu = [t / loops for t in timeit.Timer(once, timer=time.thread_time).repeat(repeat=runs, number=loops)]
        print(f"  {name}: wall {statistics.median(wall) * 1e6:.1f} us, cpu {statistics.median(cpu) * 1e6:.1f} us,"
              f" {loops} calls per run")
    del handle


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 7)
