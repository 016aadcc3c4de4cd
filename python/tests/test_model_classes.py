"""The Python classes of the metaclasses, the model enumerations and their documentation texts."""

import enum
import gc
import json
import pathlib
import pydoc
import typing

import pytest

import _norvex_testing as testing
from norvex import core

ROOT = pathlib.Path(__file__).resolve().parents[2]
CLASSES = json.loads((ROOT / "bindings/python/data/classes.json").read_text())["classes"]
METACLASSES = {m["name"]: m for m in json.loads((ROOT / "src/sysml.model/metaclasses.json").read_text())["metaclasses"]}
HOST = "https://raw.githubusercontent.com/Systems-Modeling/SysML-v2-Release/refs/tags/2025-07/doc/"
KERML = HOST + "1-Kernel_Modeling_Language.pdf#page="
NAMES = [row["name"] for row in CLASSES]


def model_class(name):
    return getattr(core, name)


def test_every_metaclass_has_its_class_with_base_and_id():
    assert len(CLASSES) == 175 and set(NAMES) == set(METACLASSES)
    for row in CLASSES:
        cls = model_class(row["name"])
        meta = METACLASSES[row["name"]]
        assert cls.__name__ == row["name"] and cls.__module__ == "norvex.core"
        assert cls.__bases__ == (getattr(core, meta["specializes"] or "AstNode"),)
        assert testing.metaclass_id(cls) == meta["id"]


def test_classes_are_created_in_the_table_order():
    # The module dictionary keeps the order in which the classes were set on the module.
    created = [name for name, value in vars(core).items() if isinstance(value, type) and name in METACLASSES]
    assert created == NAMES
    assert NAMES.index("SuccessionFlow") < NAMES.index("Succession") and NAMES.index("OccurrenceUsage") == 91


@pytest.mark.parametrize(
    ("name", "mro"),
    [
        ("Element", ["Element", "AstNode", "object"]),
        ("Namespace", ["Namespace", "Element", "AstNode", "object"]),
        ("ConnectionUsage", ["ConnectionUsage", "ConnectorAsUsage", "Usage", "Feature", "Type", "Namespace",
                             "Element", "AstNode", "object"]),
        ("NamespaceExpose", ["NamespaceExpose", "NamespaceImport", "Import", "Relationship", "Element",
                             "AstNode", "object"]),
    ],
)
def test_single_inheritance(name, mro):
    assert [c.__name__ for c in model_class(name).__mro__] == mro


@pytest.mark.parametrize(
    ("name", "id_"), [("Element", 0), ("Namespace", 5), ("IndexExpression", 173), ("CrossSubsetting", 174)]
)
def test_supplement_ids(name, id_):
    assert testing.metaclass_id(model_class(name)) == id_


def test_python_subclassing_agrees_with_the_model():
    classes = [(model_class(n), METACLASSES[n]["id"]) for n in NAMES]
    for cls, kind in classes:
        for sup, sup_kind in classes:
            assert issubclass(cls, sup) == testing.is_model_subtype(kind, sup_kind), (cls, sup)
    assert not issubclass(core.ConnectionUsage, core.PartUsage)
    assert not issubclass(core.NamespaceExpose, core.Expose)
    assert not issubclass(core.MembershipExpose, core.Expose)


@pytest.mark.parametrize("name", NAMES)
def test_classes_are_final_and_not_constructible(name):
    cls = model_class(name)
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})
    assert cls.__cpp_name__ == "norvex::sysml::" + name and "__cpp_name__" in cls.__dict__


def test_ast_node_and_type_variables():
    assert core.AstNode.__bases__ == (object,) and core.AstNode.__doc__ == "The basic type of all AST nodes."
    with pytest.raises(TypeError):
        core.AstNode()
    with pytest.raises(TypeError):
        type("Derived", (core.AstNode,), {})
    assert isinstance(core.TNode, typing.TypeVar) and core.TNode.__name__ == "TNode"
    assert core.TNode.__bound__ is core.AstNode
    assert isinstance(core.TElement, typing.TypeVar) and core.TElement.__name__ == "TElement"
    assert core.TElement.__bound__ is core.Element


ENUMERATIONS = [
    ("FeatureDirectionKind", [("In", 0), ("Inout", 1), ("Out", 2)]),
    ("PortionKind", [("Timeslice", 0), ("Snapshot", 1)]),
    ("RequirementConstraintKind", [("Assumption", 0), ("Requirement", 1)]),
    ("StateSubactionKind", [("Entry", 0), ("Do", 1), ("Exit", 2)]),
    ("TransitionFeatureKind", [("Trigger", 0), ("Guard", 1), ("Effect", 2)]),
    ("TriggerKind", [("When", 0), ("At", 1), ("After", 2)]),
    ("VisibilityKind", [("Private", 0), ("Protected", 1), ("Public", 2)]),
    ("SemaState", [("none", 0), ("Active", 1), ("Resolved", 2), ("Cached", 3)]),
]


@pytest.mark.parametrize(("name", "members"), ENUMERATIONS)
def test_enumerations(name, members):
    cls = getattr(core, name)
    assert issubclass(cls, enum.Enum) and not issubclass(cls, int)
    assert [(m.name, m.value) for m in cls] == members
    for member, value in members:
        assert cls(value) is getattr(cls, member) and getattr(cls, member) != value
        assert getattr(cls, member).__doc__ in (None, cls.__doc__)


def test_sema_state_text():
    assert core.SemaState.__doc__ == (
        "\n      Semantic resolution state of ``Elements``.\n\n      Sema will use this information to discard "
        "duplicate work, e.g. when resolving\n      elements in a group of related documents.\n    "
    )


def test_element_frame_is_exact():
    head = "\n    Implementation of ``Element`` defined in the KerML specification.\n\n    **Specification**:\n\n"
    tail = (
        f"\n\n    For language description, see section\n    `7.2.2 <{KERML}41>`__\n"
        "    of the KerML specification. For more details on the model, see section\n"
        f"    `8.3.2.1.2 <{KERML}138>`__\n    of the KerML specification.\n  "
    )
    text = core.Element.__doc__
    assert text.startswith(head) and text.endswith(tail)
    body = text[len(head):-len(tail)].split("\n")
    assert body[0].startswith("       An ``Element`` is a constituent of a model")
    assert all(line.startswith("       ") for line in body)


@pytest.mark.parametrize(
    ("name", "title"),
    [
        ("PartUsage", ["    Implementation of ``PartUsage`` defined in the SysML specification."]),
        ("CrossSubsetting", ["    Implementation of ``CrossSubsetting`` defined in the KerML", "    specification."]),
        ("RequirementConstraintMembership",
         ["    Implementation of ``RequirementConstraintMembership`` defined in the", "    SysML specification."]),
        ("RequirementVerificationMembership",
         ["    Implementation of ``RequirementVerificationMembership`` defined in the", "    SysML specification."]),
        ("FeatureDirectionKind",
         ["    Implementation of ``FeatureDirectionKind`` defined in the KerML", "    specification."]),
        ("TransitionFeatureKind",
         ["    Implementation of ``TransitionFeatureKind`` defined in the SysML", "    specification."]),
        ("VisibilityKind", ["    Implementation of ``VisibilityKind`` defined in the KerML specification."]),
    ],
)
def test_titles_wrap_at_76_columns(name, title):
    lines = getattr(core, name).__doc__.split("\n")
    assert lines[0] == "" and lines[1:1 + len(title)] == title and lines[1 + len(title)] == ""


def test_sysml_links_and_closing_lines():
    lines = core.PortUsage.__doc__.split("\n")
    assert lines[-6:] == [
        "    For language description, see section",
        f"    `7.12.2 <{HOST}2a-OMG_Systems_Modeling_Language.pdf#page=93>`__",
        "    of the SysML specification. For more details on the model, see section",
        f"    `8.3.12.6 <{HOST}2a-OMG_Systems_Modeling_Language.pdf#page=329>`__",
        "    of the SysML specification.",
        "  ",
    ]


def test_no_line_over_76_columns_outside_links():
    # SemaState carries an own text, checked whole above.
    documented = [model_class(n) for n in NAMES] + [getattr(core, n) for n, _ in ENUMERATIONS if n != "SemaState"]
    for cls in documented:
        for line in cls.__doc__.split("\n"):
            assert line == line.rstrip() or line == "  ", (cls, line)
            assert len(line) <= 76 or (line.startswith("    `") and line.endswith(">`__")), (cls, line)


def test_help_shows_the_class():
    text = pydoc.render_doc(core.PartUsage, renderer=pydoc.plaintext)
    assert "class PartUsage(ItemUsage)" in text and "Implementation of ``PartUsage``" in text


SOURCE = "package P { part def A; part a : A; }"


def parsed(source=SOURCE):
    handle, diagnostics = core.Document.parse_string_st(source, core.ModelLanguage.SysML)
    assert diagnostics == []
    return handle


def test_elements_have_their_classes_and_text():
    handle = parsed()
    with handle.lock() as document:
        elements = testing.model_elements(document)
        by_class = {type(e).__name__: e for e in elements}
        assert {"Namespace", "Package", "PartDefinition", "PartUsage", "OwningMembership"} <= set(by_class)
        usage = by_class["PartUsage"]
        assert usage.__cpp_name__ == "norvex::sysml::PartUsage"
        assert str(by_class["PartDefinition"]) == "P::A" and str(usage) == "P::a"
        texts = [str(e) for e in elements]
        del elements, by_class, usage
        gc.collect()
        again = testing.model_elements(document)
        assert [str(e) for e in again] == texts


def test_str_refuses_other_objects():
    with pytest.raises(TypeError):
        core.Element.__str__(object())  # type: ignore[arg-type]
