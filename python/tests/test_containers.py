"""The generic children containers at work through test-only properties (names starting t_): index
rules, appends by class and by element, kind and ownership refusals, removal against extraction and
owned feature chains. Every refusal leaves the list as it was."""

import re

import pytest

import _norvex_testing as testing
from norvex import core

SOURCE = """package P {
    classifier A; classifier B;
    feature f; feature g;
    classifier D specializes A, B;
    package Q { classifier X1; classifier X2; classifier X3; }
    package E;
    package S { package Inner { classifier I; } }
}"""
OTHER = "package O { classifier Z; }"


def parse(source):
    handle, diagnostics = core.Document.parse_string_st(source, core.ModelLanguage.KerML)
    assert diagnostics == []
    return handle


class Model:
    def __init__(self, document):
        self.document = document
        self.elements = testing.model_elements(document)

    def __getitem__(self, path):
        (found,) = [e for e in self.elements if str(e) == path]
        return found


@pytest.fixture
def model():
    with parse(SOURCE).lock() as document:
        yield Model(document)


@pytest.fixture
def other():
    with parse(OTHER).lock() as document:
        yield Model(document)


def names(container):
    return [str(e) for e in container.elements]


def test_classes_and_views(model):
    body = model["P::Q"].t_body
    assert type(body) is core.NamespaceBody and isinstance(body, core.OwnedChildrenNodes)
    assert isinstance(body, core.ChildrenNodes) and isinstance(body, core.ChildrenNodesView)
    assert type(model["P::D"].t_heritage) is core.Heritage and isinstance(model["P::D"].t_heritage, core.ChainedChildrenNodes)
    assert type(model["P"].t_prefixes) is core.NamespacePrefixes
    assert names(body) == ["P::Q::X1", "P::Q::X2", "P::Q::X3"]
    assert [type(r) for r in body.relationships] == [core.OwningMembership] * 3
    assert body[0] == (body.relationships[0], body.elements[0]) and body[-1][1] is model["P::Q::X3"]


def test_empty_container_index_rules(model):
    body = model["P::E"].t_body
    assert len(body) == 0 and not body and body.at(0) is None and body.at(-1) is None
    for call, index in ((lambda: body[0], 0), (body.pop, -1), (body.extract, -1)):
        with pytest.raises(IndexError, match=f"Index {index} is out-of-bounds for container with size 0"):
            call()


@pytest.mark.parametrize(
    "index, expected",
    [(0, "X1"), (2, "X3"), (-1, "X3"), (-3, "X1"), (3, None), (-4, None)],
)
def test_at_and_getitem(model, index, expected):
    body = model["P::Q"].t_body
    found = body.at(index)
    if expected is None:
        assert found is None
        with pytest.raises(IndexError, match=f"Index {index} is out-of-bounds for container with size 3"):
            body[index]
    else:
        assert str(found[1]) == f"P::Q::{expected}" and body[index] == found


@pytest.mark.parametrize("index, position", [(100, 3), (3, 3), (1, 1), (-1, 2), (-100, 0)])
def test_insert_clamps(model, index, position):
    body = model["P::Q"].t_body
    relationship, element = body.insert(index, core.OwningMembership, core.Classifier)
    assert type(element) is core.Classifier and len(body) == 4
    assert body[position] == (relationship, element)


def test_append_by_class_and_by_element(model, other):
    body = model["P::E"].t_body
    relationship, element = body.append(core.OwningMembership, core.Classifier)
    assert type(relationship) is core.OwningMembership and type(element) is core.Classifier
    # A referencing membership may point into another document, whose document stays alive with it.
    z = other["O::Z"]
    pair = body.append(core.Membership, z, name_id=core.NameID.Short)
    assert type(pair[0]) is core.Membership and pair[1] is z and testing.owner(z) is other["O"]
    extracted = model["P::Q"].t_body.extract(0)
    assert body.append(core.OwningMembership, extracted)[1] is extracted and testing.owner(extracted) is model["P::E"]
    assert names(body) == ["P::E::(anonymous Classifier)", "O::Z", "P::E::X1"]


def message(text):
    return re.escape(text)


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda m, o: m["P::E"].t_body.append(core.OwningMembership, core.Element), RuntimeError,
         "Cannot construct an abstract element of type Element"),
        (lambda m, o: m["P::E"].t_body.append(core.Subclassification, core.Classifier), TypeError,
         "Unexpected relationship type Subclassification, expected one of MembershipImport | NamespaceImport | "
         "Membership, including their subtypes"),
        (lambda m, o: m["P::E"].t_body.append(core.Membership, core.Classifier), TypeError,
         "Invalid Membership relationship, Membership cannot have owned related elements, only OwningMembership "
         "or Annotation can."),
        (lambda m, o: m["P::E"].t_body.append(int, core.Classifier), TypeError, "type is not an AstNode"),
        (lambda m, o: m["P::E"].t_body.append(core.OwningMembership, m["P::A"]), ValueError,
         "Cannot steal ownership of an element!"),
        (lambda m, o: m["P::E"].t_body.append(core.OwningMembership, o["O::Z"]), ValueError,
         "Cannot take ownership of an element from another document!"),
        (lambda m, o: m["P"].t_prefixes.append(core.OwningMembership, core.Classifier), TypeError,
         "Unexpected element type Classifier, expected one of MetadataFeature | MetadataUsage, including their "
         "subtypes"),
        (lambda m, o: m["P::D"].t_heritage.append(core.Subclassification, m["P::f"]), TypeError,
         "Unexpected element type Feature, expected one of Classifier, including their subtypes"),
        (lambda m, o: m["P::Q"].t_body.replace(3, core.OwningMembership, core.Classifier), IndexError,
         "Index 3 is out-of-bounds for container with size 3"),
        (lambda m, o: m["P::Q"].t_body.extract_element(m["P::A"]), ValueError,
         "Relationship element `P::A` was not found"),
        (lambda m, o: m["P::Q"].t_body.extract_with_relationship(m["P::E"].t_body.append(core.OwningMembership, core.Classifier)[0]),
         ValueError, "Relationship `P::E::"),
        # Chains: the list's relationship kinds are checked like every other append, then the kind's chaining.
        (lambda m, o: m["P::D"].t_heritage.append_chain(core.Intersecting, [m["P::f"]]), TypeError,
         "Unexpected relationship type Intersecting, expected one of Conjugation | Specialization, including "
         "their subtypes"),
        (lambda m, o: m["P::D"].t_heritage.append_chain(core.Subclassification, [m["P::f"]]), TypeError,
         "Relationship Subclassification cannot have owned feature chain."),
    ],
)
def test_refusals_leave_the_list_alone(model, other, call, error, text):
    lists = [model["P::Q"].t_body, model["P::D"].t_heritage, model["P"].t_prefixes]
    before = [names(c) for c in lists]
    with pytest.raises(error, match=message(text)):
        call(model, other)
    assert [names(c) for c in lists] == before


def test_replace(model):
    body = model["P::Q"].t_body
    pair = body[1]
    assert body.replace(1, core.OwningMembership, pair[1]) == pair
    relationship, element = body.replace(-2, core.OwningMembership, core.Feature)
    assert relationship is pair[0] and type(element) is core.Feature and len(body) == 3
    other = model["P::Q"].t_body.extract(0)
    new_relationship, _ = body.replace(0, core.Membership, model["P::A"])
    assert type(new_relationship) is core.Membership and body[0][1] is model["P::A"]
    assert type(other) is core.Classifier


def test_remove_against_extract(model):
    body = model["P::S"].t_body
    assert body.remove_element(model["P::A"]) is False
    assert body.remove_relationship(model["P::Q"].t_body[0][0]) is False
    inner = model["P::S::Inner"]
    assert body.extract_element(inner) is inner and len(body) == 0
    # Extraction keeps the subtree: the orphan still holds its classifier and can be edited.
    assert names(inner.t_body) == ["(orphan Inner)::I"]
    inner.t_body.append(core.OwningMembership, core.Classifier)
    body.append(core.OwningMembership, inner)
    relationship, popped = body.pop()
    assert popped is inner and type(relationship) is core.OwningMembership and len(body) == 0
    # Popping released the element with its subtree: it can no longer own new children.
    with pytest.raises(RuntimeError, match="Invalid owner - must be alive"):
        inner.t_body.append(core.OwningMembership, core.Classifier)
    q = model["P::Q"].t_body
    x2 = model["P::Q::X2"]
    assert q.remove_element(x2) is True and names(q) == ["P::Q::X1", "P::Q::X3"]
    q.clear()
    assert len(q) == 0


def test_chains(model):
    f, g = model["P::f"], model["P::g"]
    heritage = f.t_heritage
    relationship, chain = heritage.append_chain(core.Subsetting, [g, f])
    assert type(relationship) is core.Subsetting and type(chain) is core.Feature
    assert [type(c) for c in testing.children(chain).collect()] == [core.FeatureChaining] * 2
    _, empty = heritage.insert_chain(-100, core.Subsetting, [])
    assert heritage[0][1] is empty and testing.children(empty).collect() == []
    size = len(heritage)
    appended = heritage.replace_chain_at(size, core.Redefinition, [g])
    assert len(heritage) == size + 1 and heritage[-1] == appended
    replaced = heritage.replace_chain_at(0, core.Subsetting, [g])
    assert heritage[0] == replaced and len(heritage) == size + 1
    type_relationships = f.t_type_relationships
    assert type(type_relationships) is core.TypeRelationships
    assert type(type_relationships.append_chain(core.FeatureInverting, [g])[0]) is core.FeatureInverting


@pytest.mark.parametrize(
    "edit",
    [
        lambda c: c.append(core.OwningMembership, core.Classifier),
        lambda c: c.insert(0, core.OwningMembership, core.Classifier),
        lambda c: c.pop(),
        lambda c: c.extract(0),
        lambda c: c.clear(),
        lambda c: c.reserve(10),
    ],
    ids=["append-class", "insert-class", "pop", "extract", "clear", "reserve"],
)
def test_edits_through_a_released_owner(model, edit):
    q = model["P::Q"]
    body = q.t_body
    testing.release(q)
    count = len(testing.model_elements(model.document))
    with pytest.raises(RuntimeError, match="Invalid owner - must be alive"):
        edit(body)
    assert len(testing.model_elements(model.document)) == count
