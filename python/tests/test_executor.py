"""The executor and I/O schedules: loading texts on workers, completion callbacks and the interpreter lock."""

import pathlib
import sys
import threading

import pytest

from norvex.core import DocumentTier, Executor, IOSchedule, TextDocuments, Url


def test_executor_workers():
    assert Executor(0).num_workers == 1 and Executor(3).num_workers == 3 and Executor().num_workers >= 1
    for bad in (-1, 2.0, None):
        with pytest.raises(TypeError):
            Executor(bad)
    with pytest.raises(TypeError):
        Executor(1).run(None)
    with pytest.raises(TypeError):
        Executor(1).run("schedule")


def test_io_schedule_builder(tmp_path):
    schedule = IOSchedule.make_empty_schedule()
    assert schedule.is_multithreaded is False and schedule.text_documents is None and schedule.size == 0
    path = tmp_path / "a.sysml"
    path.write_text("package A;")
    assert schedule.add_file(path, "sysml") is schedule
    assert schedule.add_file(str(path), "sysml", DocumentTier.External) is schedule
    assert schedule.add_file(bytes(path), "sysml") is schedule
    assert schedule.add_source(Url("file:///b.sysml"), "package B;", "sysml") is schedule
    assert schedule.size == 4
    assert schedule.set_multithreaded(True) is schedule and schedule.is_multithreaded
    for bad in [lambda: schedule.add_file(5, "sysml"), lambda: schedule.add_source("file:///c", "x", "sysml"),
                lambda: schedule.set_completion_callback(5), lambda: schedule.set_multithreaded(1),
                lambda: IOSchedule.make_empty_schedule(1)]:
        with pytest.raises(TypeError):
            bad()
    registry = TextDocuments.create_st()
    assert schedule.assign_text_documents(registry) is schedule
    first, second = schedule.text_documents, schedule.text_documents
    assert isinstance(first, TextDocuments) and first is not second
    first.open(Url("file:///shared.sysml"), "sysml", "package S;")
    with second[Url("file:///shared.sysml")].lock() as text:  # both share the assigned registry
        assert text.text == "package S;"
    with registry[Url("file:///shared.sysml")].lock() as text:
        assert text.text == "package S;"
    with pytest.raises(TypeError):
        schedule.text_documents = None
    assert schedule.set_completion_callback(None) is schedule


def test_run_loads_in_order_and_calls_back(tmp_path):
    files = []
    for i in range(3):
        path = tmp_path / f"f{i}.sysml"
        path.write_text(f"package F{i};")
        files.append(path)
    schedule = IOSchedule.make_empty_schedule(True)
    schedule.add_file(files[0], "sysml").add_source(Url("file:///mem.kerml"), "package M;", "kerml", DocumentTier.External)
    schedule.add_file(files[2], "sysml", DocumentTier.StandardLibrary)
    seen = [None] * schedule.size
    threads = set()

    def on_ready(handle, data):
        with handle.lock() as text:
            seen[data.index] = (text.text, data.tier)
        threads.add(threading.get_ident())

    schedule.set_completion_callback(on_ready)
    executor = Executor(2)
    returned, documents = executor.run(schedule)
    assert isinstance(returned, IOSchedule) and returned is not schedule
    assert seen == [("package F0;", DocumentTier.Project), ("package M;", DocumentTier.External),
                    ("package F2;", DocumentTier.StandardLibrary)]
    texts = []
    for handle in documents:
        with handle.lock() as text:
            texts.append(text.text)
    assert texts == ["package F0;", "package M;", "package F2;"]
    with pytest.raises(RuntimeError, match="consumed"):
        executor.run(schedule)
    with pytest.raises(RuntimeError, match="consumed"):
        schedule.add_file(files[0], "sysml")
    with pytest.raises(RuntimeError, match="consumed"):
        schedule.size


def test_missing_file_fails_the_run(tmp_path):
    schedule = IOSchedule.make_empty_schedule().add_file(tmp_path / "missing.sysml", "sysml")
    schedule.add_source(Url("file:///fine.sysml"), "package Fine;", "sysml")
    with pytest.raises(RuntimeError) as failure:
        Executor(1).run(schedule)
    lines = str(failure.value).split("\n")
    assert lines[0] == "IOSchedule failed:" and len(lines) == 2
    assert lines[1].startswith("  ") and "missing.sysml" in lines[1]
    threading.Thread(target=lambda: None).start()  # the interpreter lock is held again and usable


def test_raising_callback_is_a_failed_entry():
    schedule = IOSchedule.make_empty_schedule(True)
    schedule.add_source(Url("file:///a.sysml"), "package A;", "sysml")
    schedule.add_source(Url("file:///b.sysml"), "package B;", "sysml")

    def on_ready(handle, data):
        if data.index == 1:
            raise ValueError("rejected")

    schedule.set_completion_callback(on_ready)
    with pytest.raises(RuntimeError) as failure:
        Executor(2).run(schedule)
    assert str(failure.value) == "IOSchedule failed:\n  file:///b.sysml: ValueError: rejected"


def test_callback_lives_with_the_schedule():
    calls = []

    def make():
        def on_ready(handle, data):
            calls.append(data.index)

        return on_ready

    callback = make()
    before = sys.getrefcount(callback)
    schedule = IOSchedule.make_empty_schedule().add_source(Url("file:///a.sysml"), "x", "sysml")
    schedule.set_completion_callback(callback)
    assert sys.getrefcount(callback) == before + 1
    del callback
    Executor(1).run(schedule)
    assert calls == [0]


def test_io_run_releases_the_interpreter_lock(tmp_path):
    # A callback waits for a Python thread that only runs while the caller of `run` has let the lock go.
    ticks = threading.Event()
    released = threading.Event()

    def ticker():
        ticks.set()
        released.wait(10)

    schedule = IOSchedule.make_empty_schedule().add_source(Url("file:///a.sysml"), "x", "sysml")
    thread = threading.Thread(target=ticker)

    def on_ready(handle, data):
        thread.start()
        assert ticks.wait(10)
        released.set()

    schedule.set_completion_callback(on_ready)
    Executor(1).run(schedule)
    thread.join()
    assert ticks.is_set()


def test_open_in_registry(tmp_path):
    registry = TextDocuments.create_mt()
    schedule = IOSchedule.make_empty_schedule().assign_text_documents(registry)
    schedule.add_source(Url("file:///r.sysml"), "package R;", "sysml")
    _, documents = Executor(1).run(schedule)
    with registry[Url("file:///r.sysml")].lock() as text:
        assert text.text == "package R;"
    assert len(documents) == 1
