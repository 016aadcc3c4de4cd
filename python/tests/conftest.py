"""Fixtures shared by the Python tests."""

import subprocess
import sys
from typing import Callable

import pytest

# A child interpreter that runs longer than this is taken to hang; no test measures time with it.
HANG_LIMIT = 120


def run_python(code: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=HANG_LIMIT)


@pytest.fixture
def child() -> Callable[[str], subprocess.CompletedProcess]:
    """Runs code in a fresh interpreter, so that a call that would wait forever or crash fails the test
    that made it instead of ending the whole run."""
    return run_python
