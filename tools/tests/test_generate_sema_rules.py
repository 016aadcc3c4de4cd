"""Checks of tools/generate_sema_rules.py: the real data gives one row per concrete type metaclass (and
the two relationship rows), and malformed data is refused with a message."""

import copy
import json
import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_sema_rules as gen  # noqa: E402

RULES = os.path.join(ROOT, "src", "sysml.sema", "sema_rules.json")
METACLASSES = os.path.join(ROOT, "src", "sysml.model", "metaclasses.json")


def read(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


@pytest.fixture(scope="module")
def metaclasses():
    return sorted(read(METACLASSES)["metaclasses"], key=lambda m: m["id"])


@pytest.fixture()
def rules():
    return copy.deepcopy(read(RULES))


def row(rows, metaclasses, name):
    return rows[next(m["id"] for m in metaclasses if m["name"] == name)]


def test_real_data_gives_a_row_per_concrete_type_and_the_two_relationships(rules, metaclasses):
    rows = gen.build_rows(rules, metaclasses)
    assert sum(r is not None for r in rows) == 118
    assert row(rows, metaclasses, "Subsetting") is None
    assert row(rows, metaclasses, "LiteralExpression") is None  # abstract
    kinds, extras, heritage, steps, naming, finish, resolution = row(rows, metaclasses, "ExhibitStateUsage")
    assert gen.KIND_BUILDERS[kinds] == "action"
    assert extras == 1 << gen.EXTRAS.index("performed_action")
    assert steps == 1 << gen.STEPS.index("redefine_state_actions")
    assert gen.NAMING[naming] == "perform" and finish
    assert gen.KIND_BUILDERS[row(rows, metaclasses, "FlowEnd")[0]] == "empty"
    text = gen.render(rows, metaclasses)
    assert "KindBuilder::action, 16, HeritageStep::inherited, 1, NamingRule::perform, true" in text


@pytest.mark.parametrize("edit, message", [
    (lambda r: r["rows"].update({"Nothing": r["rows"]["Type"]}), "unknown metaclass 'Nothing'"),
    (lambda r: r["rows"].update({"LiteralExpression": r["rows"]["Type"]}), "abstract metaclasses"),
    (lambda r: r["rows"]["Type"].update({"kinds": "most"}), "unknown kind builder 'most'"),
    (lambda r: r["rows"]["Type"].update({"steps": ["record_redefinition", "redefine_state_actions"]}),
     "steps out of their fixed order"),
    (lambda r: r["rows"]["Type"].update({"colour": 1}), "unknown fields"),
    (lambda r: r["rows"].pop("PartUsage"), "type metaclass PartUsage has no row"),
])
def test_malformed_data_is_refused(rules, metaclasses, edit, message):
    edit(rules)
    with pytest.raises(gen.DataError, match=message):
        gen.build_rows(rules, metaclasses)
