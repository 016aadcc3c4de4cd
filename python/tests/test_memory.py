"""Exhaustion inside the module reaches Python as MemoryError, watched from a child interpreter."""

import subprocess
import sys

# The child holds a text of 256 MiB, then limits its address space to what it maps plus 64 MiB, so
# that the module's copy of the text cannot be allocated.
CHILD = """
import resource
from norvex.core import TextDocument, Url
text = "x" * (256 << 20)
with open("/proc/self/statm") as statm:
    mapped = int(statm.read().split()[0]) * resource.getpagesize()
limit = mapped + (64 << 20)
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    TextDocument.create_st(Url("file:///big.sysml"), "sysml", text, 0)
    print("copied")
except MemoryError:
    print("MemoryError")
"""


def test_a_failed_allocation_raises_memory_error(tmp_path, monkeypatch):
    # A crash would leave its report in the test's own folder and send nothing.
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path))
    for name in ("LOCALAPPDATA", "NORVEX_CRASH_REPORT_URL", "NORVEX_TELEMETRY_CONTEXT"):
        monkeypatch.delenv(name, raising=False)
    result = subprocess.run(
        [sys.executable, "-c", CHILD], capture_output=True, text=True, timeout=120
    )
    assert (result.returncode, result.stdout) == (0, "MemoryError\n"), result.stderr
