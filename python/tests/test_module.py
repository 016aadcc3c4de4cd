import datetime
import re
import sys
import typing

import pytest

import norvex
from norvex import core

import _norvex_testing as testing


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


def test_date_takes_no_arguments():
    with pytest.raises(TypeError):
        core.version.date(1)


SUBMODULES = {
    "version": "Structured access to Norvex version",
    "debug": "\n      Various debugging related utilities.\n\n"
    "      Typically, utilities defined here will not be used.\n    ",
    "_internal": None,
    "ide": "Submodule for IDE related functions.",
    "ide.lsp": "LSP structures and types.",
    "experimental": "\n      Umbrella submodule for all experimental implementations.\n\n"
    "      Be warned, that any features in this and children submodules are subject to\n"
    "      breakages in both API and behaviour. Features may also be incomplete.\n\n"
    "      Use at your own risk.\n    ",
    # Made without a docstring by the module entry; the visualisation binder gives it its own.
    "experimental.viz": "\n    Submodule for generating SysML visualisations.\n\n"
    "    Features here are in very early stages and are subject to change.\n\n"
    "    Implemented:\n\n"
    "    - hierarchical nodes and edges\n    - binary edges\n    - n-ary edges\n    - metadata prefixes\n"
    "    - annotating elements\n    - DOT nested and interconnection diagrams\n"
    "    - edges from types, such as connections and flows\n"
    "    - rendering common type declarations, including heritage and feature values\n\n"
    "    To be implemented:\n\n"
    "    - type specific declarations, such as connectors\n    - inserting cross-referenced elements\n"
    "    - inserting and modifying nodes and edges manually\n    - more graph types\n    - more render targets\n"
    "    - embedded hyperlinks\n    - semantically highlighted SysML text\n    - styling\n    - layouting\n  ",
    "experimental.viz.dot": "Submodule for rendering DOT graphs.",
}


@pytest.mark.parametrize(("name", "doc"), SUBMODULES.items())
def test_submodules_are_registered_under_their_dotted_names(name, doc):
    module = sys.modules[f"{core.__name__}.{name}"]
    parent = core
    for part in name.split("."):
        parent = getattr(parent, part)
    assert parent is module
    assert module.__doc__ == doc


def test_module_attributes():
    assert core.experimental.__unstable__ is True
    assert isinstance(core.T, typing.TypeVar) and core.T.__name__ == "T"
    assert not core.T.__covariant__
    assert core.__doc__.startswith("Norvex\n======\n\n**Native Norvex module for Python.**\n")
    for section in ("Additional Notes", "Model Modifications", "snake_case", "typing.Union", "try_insert"):
        assert section in core.__doc__


@pytest.mark.parametrize("function", [core.debug.set_crash_report_upload, core.debug.set_leak_warnings])
@pytest.mark.parametrize("argument", [1, 0, None, "yes"])
def test_debug_switches_take_only_booleans(function, argument):
    with pytest.raises(TypeError):
        function(argument)


def test_debug_switches_return_none():
    assert core.debug.set_crash_report_upload(False) is None
    assert core.debug.set_crash_report_upload(True) is None
    assert core.debug.set_leak_warnings(True) is None
    with pytest.raises(TypeError):
        core.debug.set_crash_report_upload(enabled=True)


@pytest.mark.parametrize(
    ("message", "python_error", "expected"),
    [
        ("a binder failed", False, "a binder failed"),
        ("norvex_no_such_module", True, "No module named 'norvex_no_such_module'"),
    ],
)
def test_a_failing_binder_gives_import_error_and_leaves_no_module(message, python_error, expected):
    with pytest.raises(ImportError) as raised:
        testing.import_failing(message, python_error)
    assert raised.type is ImportError and str(raised.value) == expected
    assert not [name for name in sys.modules if name.startswith("_norvex_failing")]
