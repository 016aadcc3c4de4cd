"""core.gc: tracking, collection, the options and the hook in Python's gc.callbacks."""

import gc
import subprocess
import sys

import pytest

from norvex import core
from norvex.core import Document, Executor, ModelLanguage

HOOK = next(cb for cb in gc.callbacks if getattr(cb, "__name__", "") == "collect_documents")


@pytest.fixture(autouse=True)
def restore_settings():
    threshold, enabled = core.gc.get_threshold(), core.gc.isenabled()
    yield
    core.gc.set_threshold(threshold)
    (core.gc.enable if enabled else core.gc.disable)()
    core.gc.set_executor(None)
    core.gc.set_debug(core.gc.Debug())


def test_defaults_in_a_fresh_process():
    code = (
        "from norvex.core import gc\n"
        "d = gc.get_debug()\n"
        "print(gc.get_threshold(), gc.isenabled(), d.stats, d.collected, d.reachable, d.unreachable)"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out.split() == ["25", "True", "False", "False", "False", "False"]


def test_tracking():
    handle = Document.create_st()
    with handle.lock() as document:
        assert core.gc.is_tracked(handle) and core.gc.is_tracked(document)
        assert core.gc.track(handle) is False
        assert core.gc.untrack(document) is True
        assert core.gc.untrack(handle) is False and not core.gc.is_tracked(document)
        assert core.gc.track(handle) is True
    count = core.gc.get_count()
    Document.create_mt()
    assert core.gc.get_count() == count + 1


def test_threshold_and_options():
    with pytest.raises(ValueError, match=r"^Invalid threshold value -1, must be non-negative$"):
        core.gc.set_threshold(-1)
    assert core.gc.get_threshold() == 25
    with pytest.raises(TypeError):
        core.gc.set_threshold(2.0)
    with pytest.raises(TypeError):
        core.gc.set_threshold(2**64)
    core.gc.set_threshold(0)
    assert core.gc.get_threshold() == 0
    debug = core.gc.Debug(stats=True)
    assert (debug.stats, debug.collected, debug.reachable, debug.unreachable) == (True, False, False, False)
    with pytest.raises(TypeError):
        core.gc.Debug(1)
    with pytest.raises(TypeError):
        debug.reachable = 0
    core.gc.set_debug(core.gc.Debug(unreachable=True))
    assert core.gc.get_debug().unreachable and not core.gc.get_debug().stats
    executor = Executor(1)
    core.gc.set_executor(executor)
    assert core.gc.get_executor().num_workers == 1
    core.gc.set_executor(None)
    assert core.gc.get_executor() is None


def test_collect_releases_unreachable_documents():
    for _ in range(3):
        Document.parse_string_st("package Lost;", ModelLanguage.SysML)
    kept, _ = Document.parse_string_st("package Kept;", ModelLanguage.SysML)
    assert core.gc.collect() is None
    with kept.lock() as document:
        assert core.gc.is_tracked(document)
    after = core.gc.get_count()
    core.gc.collect()
    assert core.gc.get_count() == after  # nothing new became unreachable


def test_hook_arguments():
    assert HOOK("start", {"generation": -1}) is None
    assert HOOK("start", {"generation": 1}) is None
    assert HOOK("stop", {}) is None
    with pytest.raises(RuntimeError, match="bad cast"):
        HOOK("start", {"generation": 2.0})
    with pytest.raises(RuntimeError, match="bad cast"):
        HOOK("start", {"generation": 2**70})
    with pytest.raises(KeyError):
        HOOK("start", {})
    core.gc.set_threshold(0)
    assert HOOK("start", {}) is None


def collects_after(n_new, prepare=lambda: None):
    """Whether a full Python collection runs the document collector after `n_new` lost documents."""
    core.gc.collect()
    prepare()
    for _ in range(n_new):
        Document.create_st()
    before = core.gc.get_count()
    import time

    time.sleep(0.02)
    gc.collect()
    return core.gc.get_count() < before


def test_hook_collects_after_enough_new_documents():
    core.gc.set_threshold(5)
    assert collects_after(5)
    assert not collects_after(4)
    core.gc.disable()
    assert not collects_after(10)
    core.gc.enable()
    core.gc.set_threshold(0)
    assert not collects_after(10)


def test_shrinking_count_is_no_growth():
    core.gc.set_threshold(3)

    def shrink():
        # Tracked documents untracked after the last collection: the count falls below the recorded one.
        for handle in kept:
            core.gc.untrack(handle)

    kept = [Document.create_st() for _ in range(5)]
    core.gc.collect()
    assert not collects_after(2, shrink)


@pytest.mark.parametrize("workers", [None, 2])
@pytest.mark.parametrize("trigger", ["core.gc.collect()", "gc.collect()"])
def test_collection_inside_a_held_document_lock_completes(child, workers, trigger):
    # The held document is left to the next collection; the lost ones are collected all the same.
    done = child(
        "import gc\n"
        "from norvex import core\n"
        "from norvex.core import Document, Executor, ModelLanguage\n"
        f"if {workers!r}:\n"
        f"    core.gc.set_executor(Executor({workers!r}))\n"
        "core.gc.set_threshold(1)\n"
        "held, _ = Document.parse_string_mt('package Held;', ModelLanguage.SysML)\n"
        "for _ in range(3):\n"
        "    Document.parse_string_mt('package Lost;', ModelLanguage.SysML)\n"
        "with held.lock() as document:\n"
        "    before = core.gc.get_count()\n"
        f"    {trigger}\n"
        "    print(before, core.gc.get_count(), core.gc.is_tracked(document))\n"
    )
    assert done.returncode == 0 and not done.stderr, done.stderr
    before, after, tracked = done.stdout.split()
    assert (int(before), int(after), tracked) == (4, 1, "True")
