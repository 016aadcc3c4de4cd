import datetime
import re
import sys

import pytest

import norvex
from norvex import core


def test_version_numbers_join_to_version_text():
    numbers = (core.version.major, core.version.minor, core.version.patch)
    assert all(isinstance(n, int) for n in numbers)
    assert ".".join(map(str, numbers)) == core.__version__ == norvex.__version__


def test_build_identity():
    assert re.fullmatch(r"[0-9a-f]{40}", core.version.sha)
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", core.version.timestamp)


def test_date_parses_timestamp_into_fresh_objects():
    first, second = core.version.date(), core.version.date()
    assert isinstance(first, datetime.datetime)
    assert first == datetime.datetime.fromisoformat(core.version.timestamp)
    assert first == second and first is not second


def test_version_submodule_is_registered():
    assert sys.modules[core.__name__ + ".version"] is core.version


def test_date_takes_no_arguments():
    with pytest.raises(TypeError):
        core.version.date(1)
