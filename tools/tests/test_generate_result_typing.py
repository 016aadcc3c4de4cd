"""Checks of tools/generate_result_typing.py: the real data gives the 65 library-function rules, a post
transformation for every metaclass that the worker can reach and the report for the others, and malformed
data is refused with a message."""

import copy
import json
import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_result_typing as gen  # noqa: E402

DATA = os.path.join(ROOT, "src", "sysml.sema", "result_typing.json")
METACLASSES = os.path.join(ROOT, "src", "sysml.model", "metaclasses.json")


def read(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


@pytest.fixture(scope="module")
def metaclasses():
    return sorted(read(METACLASSES)["metaclasses"], key=lambda m: m["id"])


@pytest.fixture()
def data():
    return copy.deepcopy(read(DATA))


def kind_of(table, metaclasses, names, name):
    return names[table[next(m["id"] for m in metaclasses if m["name"] == name)]]


def test_real_data(data, metaclasses):
    functions, post, steps = gen.build(data, metaclasses)
    assert len(functions) == 65
    by_name = {f[0]: f[1:] for f in functions}
    assert by_name["selectOne"] == by_name["select"] == (38, 0, 4, 5)
    assert by_name["array#"] == (0, 0, 0, 1)
    assert by_name["excludingOnce"] == (0, 255, 0, 17)
    assert len(post) == 175
    assert sum(gen.POST_TRANSFORMATIONS[k] == "missing" for k in post) == 87
    assert sum(gen.POST_TRANSFORMATIONS[k] == "none" for k in post) == 11
    names = gen.POST_TRANSFORMATIONS
    assert kind_of(post, metaclasses, names, "Classifier") == "missing"
    assert kind_of(post, metaclasses, names, "NullExpression") == "none"
    assert kind_of(post, metaclasses, names, "IndexExpression") == "operator_expression"
    assert kind_of(post, metaclasses, names, "ExhibitStateUsage") == "feature"
    assert kind_of(steps, metaclasses, gen.EXPRESSION_STEPS, "IndexExpression") == "bind_operator_function"
    assert kind_of(steps, metaclasses, gen.EXPRESSION_STEPS, "LiteralString") == "none"
    text = gen.render(data, metaclasses, functions, post, steps)
    assert '{"selectOne", 38, 0, 4, 5},' in text
    assert "PostTransformation::missing,  // Classifier" in text


@pytest.mark.parametrize("edit, message", [
    (lambda d: d["library_functions"].append(["sum", 0, 255, 0, 8]), "listed twice"),
    (lambda d: d["library_functions"].append(["x", 0, 0, 3, 0]), "unknown mode 3"),
    (lambda d: d["library_functions"].append(["x", 39, 0, 4, 0]), "operator 39 out of range"),
    (lambda d: d["library_functions"].append(["x", 0, 0, 0, 18]), "unknown package group 18"),
    (lambda d: d["library_functions"].append(["x", 0, 0, 2, 1]), "names no package group"),
    (lambda d: d["library_functions"].append(["x", 0, 7, 0, 1]), "flag must be 0 or 255"),
    (lambda d: d["library_functions"].append(["x", 4, 0, 5, 1]), "unknown numeric variant 4"),
    (lambda d: d["per_package_groups"].pop(), "four rows"),
    (lambda d: d["post_transformations"]["feature"].append("Classifier"), "only features"),
    (lambda d: (d["post_transformations"]["feature"].remove("PartUsage"),
                d["post_transformations"]["literal"].append("PartUsage")), "one of expressions"),
    (lambda d: d["post_transformations"]["none"].append("Feature"), "listed under"),
    (lambda d: d["post_transformations"].update({"twice": []}), "unknown post transformation"),
    (lambda d: d["expression_steps"]["bind_trigger_function"].append("PartUsage"), "for expressions"),
    (lambda d: d["expression_steps"]["bind_trigger_function"].append("Nothing"), "unknown metaclass"),
])
def test_malformed_data_is_refused(data, metaclasses, edit, message):
    edit(data)
    with pytest.raises(gen.DataError, match=message):
        gen.build(data, metaclasses)


def test_output_is_rewritten_only_on_change(tmp_path):
    args = ["--data", DATA, "--metaclasses", METACLASSES, "--include-dir", str(tmp_path)]
    assert gen.main(args) == 0
    path = tmp_path / "sysml.sema" / "generated" / "result_typing_rules.hpp"
    stamp = path.stat().st_mtime_ns
    assert gen.main(args) == 0
    assert path.stat().st_mtime_ns == stamp
