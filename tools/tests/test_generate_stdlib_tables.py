"""Checks of tools/generate_stdlib_tables.py: the real data gives the tables the code relies on, and
malformed data is refused with a message instead of producing wrong tables."""

import copy
import json
import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_stdlib_tables as gen  # noqa: E402

IMPLICIT = os.path.join(ROOT, "src", "sysml.stdlib", "implicit_specializations.json")
CACHED = os.path.join(ROOT, "src", "sysml.stdlib", "cached_entries.json")
METACLASSES = os.path.join(ROOT, "src", "sysml.model", "metaclasses.json")


def read(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


@pytest.fixture(scope="module")
def mcs():
    return gen.metaclasses.load(METACLASSES)


@pytest.fixture(scope="module")
def data():
    return gen.load(IMPLICIT, CACHED, METACLASSES)


def supertype(data, name):
    return data["implicit"]["supertypes"].index(name.split("::"))


def cell(data, mcs, metaclass, kind):
    imp = data["implicit"]
    value = imp["table"][mcs["by_name"][metaclass]["id"]][imp["kinds"].index(kind)]
    return None if value == gen.NO_SUPERTYPE else "::".join(imp["supertypes"][value])


def test_real_data_sizes(data):
    imp = data["implicit"]
    assert len(imp["kinds"]) == 74
    assert len(imp["supertypes"]) == 183
    assert sum(c != gen.NO_SUPERTYPE for row in imp["table"] for c in row) == 1520
    assert sum(any(c != gen.NO_SUPERTYPE for c in row) for row in imp["table"]) == 121
    cached = data["cached"]
    slots = len(cached["named"]) + len(cached["metaclass_paths"]) + 183 + len(cached["operators"]) \
        + cached["literal_count"]
    assert (len(cached["named"]), len(cached["operators"]), cached["literal_count"], slots) == (29, 39, 19, 445)


def test_inherited_and_replaced_cells(data, mcs):
    assert cell(data, mcs, "EnumerationUsage", "base") == "Base::dataValues"
    assert cell(data, mcs, "PartUsage", "subitem") == "Items::Item::subparts"
    assert cell(data, mcs, "ViewUsage", "subitem") == "Items::Item::subparts"
    assert cell(data, mcs, "PartUsage", "data_value") == "Base::dataValues"
    assert cell(data, mcs, "Feature", "subaction") is None
    assert cell(data, mcs, "Element", "base") is None


def test_closure_is_transitive_and_rooted(data):
    generals = data["implicit"]["generals"]
    anything = supertype(data, "Base::Anything")
    for v, gs in enumerate(generals):
        assert v not in gs
        assert v == anything or anything in gs
        for g in gs:
            assert generals[g] <= gs
    assert supertype(data, "Base::Anything") in generals[supertype(data, "Parts::Part")]
    assert supertype(data, "Parts::Part") not in generals[supertype(data, "Base::Anything")]


def test_metaclass_paths(data):
    paths = data["cached"]["metaclass_paths"]
    assert paths[0] == ["KerML", "Root", "Element"]
    assert paths[16] == ["KerML", "Core", "Type"]
    assert paths[174] == ["KerML", "Core", "CrossSubsetting"]
    assert paths[173] == ["KerML", "Kernel", "IndexExpression"]
    assert all(p[0] == "SysML" for p in paths[80:173])


def test_names_split_on_double_colons_only(data):
    assert ["ControlFunctions", ".", "source", "target"] in data["implicit"]["supertypes"]
    operators = {o["operator"]: o["name"] for o in data["cached"]["operators"]}
    assert operators["Range"] == ["DataFunctions", ".."]
    assert operators["Or"] == ["DataFunctions", "|"]
    assert operators["Quantity"] == ["BaseFunctions", "["]


def broken_implicit(edit):
    d = copy.deepcopy(read(IMPLICIT))
    edit(d)
    return d


def row(d, metaclass):
    return next(r for r in d["specializations"] if r["metaclass"] == metaclass)


@pytest.mark.parametrize("edit, message", [
    (lambda d: d["supertypes"][0]["generals"].append("Nowhere::Nothing"), "unknown general"),
    (lambda d: d["supertypes"][8]["generals"].append("Links::Link"), "generalization cycle"),
    (lambda d: d["supertypes"].append(dict(d["supertypes"][0])), "duplicate supertype"),
    (lambda d: d["supertypes"][0].update(name="Links::"), "malformed qualified name"),
    (lambda d: row(d, "Feature")["own"].update(nonsense="Base::things"), "unknown kind"),
    (lambda d: row(d, "Feature")["own"].update(base="Base::Nothing"), "unknown supertype"),
    (lambda d: row(d, "Feature").update(parent="Namespace"), "differs from metaclasses.json"),
    (lambda d: row(d, "Feature")["replaces"].remove("base"), "replaces an inherited entry unmarked"),
    (lambda d: row(d, "Type")["replaces"].append("base"), "replaces no inherited entry"),
    (lambda d: row(d, "Feature")["replaces"].append("subaction"), "without an entry"),
    (lambda d: d["specializations"].append({"metaclass": "Membership", "parent": "Relationship",
                                            "own": {"base": "Base::Anything"}, "replaces": []}), "is not a Type"),
    (lambda d: d["specializations"].append(dict(row(d, "Feature"))), "listed twice"),
    (lambda d: d["kinds"].reverse(), "alphabetical"),
])
def test_malformed_implicit_data_is_refused(mcs, edit, message):
    with pytest.raises(gen.DataError, match=message):
        gen.load_implicit(broken_implicit(edit), mcs)


@pytest.mark.parametrize("edit, message", [
    (lambda d: d["named"].append(dict(d["named"][0])), "duplicate accessor"),
    (lambda d: d["named"][0].update(accepts="Namespace"), "accepts Type or Feature"),
    (lambda d: d["operator_functions"].append(dict(d["operator_functions"][0])), "duplicate operator"),
    (lambda d: d["metaclass_accepts"].append("Metaklass"), "unknown accepted metaclass"),
    (lambda d: d["enumerations"][0].update(literals=[]), "has no literals"),
])
def test_malformed_cache_data_is_refused(mcs, edit, message):
    d = copy.deepcopy(read(CACHED))
    edit(d)
    with pytest.raises(gen.DataError, match=message):
        gen.load_cached(d, mcs)


def test_metaclass_without_package_is_refused(mcs):
    broken = copy.deepcopy(mcs)
    del broken["metaclasses"][5]["package"]
    with pytest.raises(gen.DataError, match="Namespace names no library package"):
        gen.load_cached(read(CACHED), broken)


def test_generated_sources_hold_the_tables(data, tmp_path):
    files = gen.outputs(data, str(tmp_path / "include"), str(tmp_path / "src"))
    texts = {os.path.basename(path): make() for path, make in files.items()}
    kinds = texts["implicit_specialization_kinds.hpp"]
    assert "  do_ = 16,\n" in kinds and "  when = 73,\n" in kinds
    tables = texts["implicit_specialization_tables.cpp"]
    assert "    {" + ", ".join(["255"] * 74) + "},  // Element\n" in tables
    part_usage = data["implicit"]["table"][data["metaclasses"]["by_name"]["PartUsage"]["id"]]
    assert "    {" + ", ".join(map(str, part_usage)) + "},  // PartUsage\n" in tables
    assert '"ControlFunctions",\n    ".",\n    "source",\n    "target",' in tables
    cached = texts["cached_entry_tables.cpp"]
    assert "static_assert(std::to_underlying(Operator::Select) == 38);" in cached
    assert "static_assert(std::to_underlying(StateSubactionKind::do_action) == 1);" in cached
