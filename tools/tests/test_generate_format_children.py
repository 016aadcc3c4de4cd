"""Checks of the format_children column that tools/generate_ide_tables.py turns into the formatter's table: the
real catalogue gives the groups the formatter relies on, and a value that does not fit the metaclass is refused."""

import copy
import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_ide_tables as gen  # noqa: E402
import generate_metaclasses as metaclasses  # noqa: E402

METACLASSES = os.path.join(ROOT, "src", "sysml.model", "metaclasses.json")


@pytest.fixture(scope="module")
def catalogue():
    return metaclasses.load(METACLASSES)


def test_real_catalogue(catalogue):
    data = copy.deepcopy(catalogue)
    values = dict(zip((m["name"] for m in data["metaclasses"]), gen.check_format_children(data)))
    counts = {v: list(values.values()).count(v) for v in gen.FORMAT_CHILDREN}
    assert counts == {"none": 25, "namespace": 104, "relationship": 41, "relationship_without_list": 5}
    cases = [("Comment", "none"), ("OperatorExpression", "none"), ("Invariant", "none"), ("Expression", "namespace"),
             ("Package", "namespace"), ("PartUsage", "namespace"), ("SuccessionAsUsage", "namespace"),
             ("FeatureMembership", "relationship"), ("NamespaceImport", "relationship"),
             ("Dependency", "relationship"), ("Annotation", "relationship_without_list")]
    assert [(name, values[name]) for name, _ in cases] == cases


def test_header_has_one_entry_per_id(catalogue):
    data = copy.deepcopy(catalogue)
    text = gen.gen_format_children_header(data, gen.check_format_children(data))
    assert "std::array<FormatChildren, 175>" in text
    assert "    FormatChildren::Namespace,  // PartUsage\n" in text
    assert text.count("    FormatChildren::") == 175


@pytest.mark.parametrize("name, value, message", [
    ("PartUsage", None, "PartUsage: no format_children"),
    ("PartUsage", "body", "unknown format_children 'body'"),
    ("Comment", "namespace", "'namespace' applies to kinds of Namespace only"),
    ("Connector", "relationship", "'relationship' applies to kinds of Relationship only"),
    ("FeatureTyping", "none", "a relationship formats the elements of its body"),
])
def test_malformed_column_is_refused(catalogue, name, value, message):
    data = copy.deepcopy(catalogue)
    entry = data["by_name"][name]
    if value is None:
        del entry["format_children"]
    else:
        entry["format_children"] = value
    with pytest.raises(gen.DataError, match=message):
        gen.check_format_children(data)
