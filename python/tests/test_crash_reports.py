"""The crash handlers that importing norvex.core installs, watched from a child interpreter."""

import ctypes
import ctypes.util
import re
import resource
import subprocess
import sys

import pytest

SECTION = re.compile(r"\n---\n\nThread ([0-9]+): ([^\n]*)\n\nStack trace \(most recent call first\):\n")


@pytest.fixture(autouse=True)
def report_folder(tmp_path, monkeypatch):
    """Every child stores its reports in a folder of the test's own and has no upload address."""
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path))
    for name in ("LOCALAPPDATA", "NORVEX_CRASH_REPORT_URL", "NORVEX_TELEMETRY_CONTEXT"):
        monkeypatch.delenv(name, raising=False)
    return tmp_path / "norvex"


def run_python(code, *options, stack_limit=None):
    def limit_stack():
        if stack_limit is not None:
            resource.setrlimit(resource.RLIMIT_STACK, (stack_limit, resource.getrlimit(resource.RLIMIT_STACK)[1]))

    return subprocess.run(
        [sys.executable, *options, "-c", code], capture_output=True, text=True, timeout=60, preexec_fn=limit_stack
    )


def read_report(path):
    """The text of a stored report, one zstd frame, through the zstd library that the module uses too."""
    zstd = ctypes.CDLL(ctypes.util.find_library("zstd"))
    zstd.ZSTD_getFrameContentSize.restype = ctypes.c_ulonglong
    zstd.ZSTD_getFrameContentSize.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
    zstd.ZSTD_decompress.restype = ctypes.c_size_t
    zstd.ZSTD_decompress.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]
    frame = path.read_bytes()
    size = zstd.ZSTD_getFrameContentSize(frame, len(frame))
    assert size < 1 << 40, "a frame that records its size"
    text = ctypes.create_string_buffer(size)
    assert zstd.ZSTD_decompress(text, size, frame, len(frame)) == size
    return text.raw.decode()


# Recursion through C code (the repr of a deeply nested list) until the thread's stack overflows.
OVERFLOW = """
import sys, threading
from norvex.core import Executor, IOSchedule, Schedule, Url
sys.setrecursionlimit(10_000_000)
def overflow(*_):
    nested = []
    for _ in range(1_000_000):
        nested = [nested]
    repr(nested)
"""


def test_normal_exit_prints_nothing_and_exits_with_zero():
    result = run_python("import norvex.core")
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")


@pytest.mark.parametrize(
    ("code", "options", "description"),
    [
        ("os.abort()", (), "Signal SIGABRT (0x6) was raised"),
        (
            "ctypes.string_at(0)",
            (),
            "Signal SIGSEGV (0xb) was raised: Segmentation fault (SEGV_MAPERR) at 0x0",
        ),
        # Importing the module replaces faulthandler's handlers for the signals it catches.
        (
            "ctypes.string_at(0)",
            ("-X", "faulthandler"),
            "Signal SIGSEGV (0xb) was raised: Segmentation fault (SEGV_MAPERR) at 0x0",
        ),
    ],
)
def test_a_fatal_signal_is_reported_by_the_crash_handler(code, options, description):
    result = run_python(f"import ctypes, os, threading, norvex.core\n{code}", *options)
    assert result.returncode == 1
    sections = SECTION.findall(result.stderr)
    assert [text for _, text in sections] == [description], result.stderr
    assert "Fatal Python error" not in result.stderr


def test_a_crash_on_a_python_thread_names_that_thread():
    code = (
        "import ctypes, os, threading, norvex.core\n"
        "def fail():\n"
        "    print(threading.get_native_id(), flush=True)\n"
        "    os.abort()\n"
        "thread = threading.Thread(target=fail)\n"
        "thread.start()\n"
        "thread.join()\n"
    )
    result = run_python(code)
    assert result.returncode == 1
    assert SECTION.findall(result.stderr) == [
        (result.stdout.strip(), "Signal SIGABRT (0x6) was raised")
    ], result.stderr


@pytest.mark.parametrize(("child", "child_exit_code"), [("sys.exit(0)", 0), ("os.abort()", 1)])
def test_a_forked_child_exits_and_reports_on_its_own(child, child_exit_code):
    # The child does not inherit the parent's crash-handler thread: it starts its own, and its
    # exit does not wait for the parent's.
    code = (
        "import os, sys, norvex.core\n"
        "pid = os.fork()\n"
        "if pid == 0:\n"
        f"    {child}\n"
        "_, status = os.waitpid(pid, 0)\n"
        "print(pid, os.waitstatus_to_exitcode(status))\n"
    )
    result = run_python(code)
    assert result.returncode == 0, result.stderr
    pid, exit_code = map(int, result.stdout.split())
    assert exit_code == child_exit_code
    expected = [(str(pid), "Signal SIGABRT (0x6) was raised")] if child_exit_code else []
    assert SECTION.findall(result.stderr) == expected, result.stderr


@pytest.mark.parametrize(("switch", "sent"), [("", True), ("core.debug.set_crash_report_upload(False)", False)])
def test_uploads_are_on_after_import_unless_switched_off(switch, sent, report_folder, monkeypatch):
    # Nothing listens on port 1: an upload that is attempted fails and says so.
    monkeypatch.setenv("NORVEX_CRASH_REPORT_URL", "https://127.0.0.1:1/reports")
    result = run_python(f"import os\nfrom norvex import core\n{switch}\nos.abort()")
    assert result.returncode == 1
    assert ("\nCrash report upload failed: " in result.stderr) == sent, result.stderr
    assert [path.name for path in report_folder.iterdir()] == [
        path.name for path in report_folder.glob("norvex-crash-*.txt.zst")
    ]
    assert len(list(report_folder.iterdir())) == 1


def test_without_an_address_a_report_is_stored_and_nothing_is_sent(report_folder):
    result = run_python("import os, norvex.core\nos.abort()")
    assert result.returncode == 1
    assert result.stderr.startswith("Norvex x86_64-linux "), result.stderr
    assert "Crash report upload" not in result.stderr
    (report,) = report_folder.iterdir()
    assert re.fullmatch(r"norvex-crash-0\.8\.6-[0-9]{19,20}\.txt\.zst", report.name)


@pytest.mark.parametrize(
    "where",
    [
        # The thread that imported the module.
        "overflow()",
        # A thread of Python's own once it has run a pipeline.
        "thread = threading.Thread(target=lambda: (Executor(1).run(Schedule.make_empty_schedule()), overflow()))\n"
        "thread.start()\n"
        "thread.join()",
        # A worker of the pool, in a callback.
        "schedule = IOSchedule.make_empty_schedule().add_source(Url('file:///a.sysml'), 'package A;', 'sysml')\n"
        "schedule.set_completion_callback(overflow)\n"
        "Executor(1).run(schedule)",
    ],
    ids=["main", "python-thread", "pool-worker"],
)
def test_a_stack_overflow_is_reported_on_every_thread_that_runs_library_code(where, report_folder):
    result = run_python(OVERFLOW + where, stack_limit=1 << 20)
    assert result.returncode == 1, result.stderr[-3000:]
    descriptions = [text for _, text in SECTION.findall(result.stderr)]
    assert len(descriptions) == 1 and descriptions[0].startswith("Signal SIGSEGV (0xb) was raised"), result.stderr
    (report,) = report_folder.iterdir()
    assert "Signal SIGSEGV (0xb) was raised" in read_report(report)
