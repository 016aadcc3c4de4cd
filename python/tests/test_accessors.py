"""The generic accessor classes at work through test-only properties (names starting t_): member slots
(owned, referenced, chained) and relationship ends, with their kind, ownership and owner checks, which
run before anything in the model changes."""

import pytest

import _norvex_testing as testing
from norvex import core

SOURCE = """package P {
    classifier A; classifier B; classifier C;
    subclassifier B specializes A;
    feature f;
    typing f : A;
    feature g : C;
    feature x = 1;
    feature y = 2;
    feature z;
    feature w[2];
    feature m = A.metadata;
}"""
OTHER = "package Q { feature v = 3; classifier D; }"


def parse(source=SOURCE):
    handle, diagnostics = core.Document.parse_string_st(source, core.ModelLanguage.KerML)
    assert diagnostics == []
    return handle


@pytest.fixture
def model():
    handle = parse()
    with handle.lock() as document:
        yield Model(document)


class Model:
    def __init__(self, document):
        self.document = document
        self.elements = testing.model_elements(document)

    def __getitem__(self, path):
        (found,) = [e for e in self.elements if str(e) == path]
        return found

    def all(self, cls):
        return [e for e in self.elements if type(e) is cls]


def other_document():
    handle = parse(OTHER)
    document = handle.lock().__enter__()
    return Model(document)


def value_of(feature):
    return feature.t_feature_value.member_element


def test_classes_and_fresh_objects_over_one_slot(model):
    x = model["P::x"]
    first, second = x.t_feature_value, x.t_feature_value
    assert type(first) is core.FeatureValueAccessor and first is not second
    assert isinstance(first, core.OwnedMemberAccessor) and isinstance(first, core.MemberAccessor)
    assert type(first.membership) is core.FeatureValue and type(first.member_element) is core.LiteralInteger
    assert bool(first) and not model["P::z"].t_feature_value
    assert first.remove_member_element() is None
    assert not second and second.membership is None and second.member_element is None
    assert type(model["P::f"].t_multiplicity) is core.OwnedMultiplicityAccessor
    assert type(model.all(core.FeatureTyping)[0].t_type) is core.ChainedTypeReference


def test_set_member_element_and_replacement(model):
    x, z = model["P::x"], model["P::z"]
    accessor = z.t_feature_value
    extracted = x.t_feature_value.extract_member_element()
    assert not x.t_feature_value and testing.owner(extracted) is None
    membership, element = accessor.set_member_element(extracted)
    assert element is extracted and type(membership) is core.FeatureValue
    assert accessor.member_element is extracted and testing.owner(extracted) is z
    # The same element again changes nothing.
    assert accessor.set_member_element(extracted) == (membership, extracted)
    # NameID.Short is ignored by an owned slot: the element is taken into ownership all the same.
    y_value = model["P::y"].t_feature_value.extract_member_element()
    assert accessor.set_member_element(y_value, name_id=core.NameID.Short)[1] is y_value
    assert testing.owner(y_value) is z and accessor.member_element is y_value


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda m: m["P::z"].t_feature_value.set_member_element(m["P::A"]), TypeError,
         "Unexpected member element type Classifier, expected one of Expression, including their subtypes"),
        (lambda m: m["P::z"].t_feature_value.set_member_element(value_of(m["P::x"])), ValueError,
         "Cannot steal ownership of an element!"),
        (lambda m: m["P::z"].t_feature_value.set_member_element(value_of(other_document()["Q::v"])), ValueError,
         "Cannot take ownership of an element from another document!"),
        (lambda m: m["P::z"].t_feature_value.set_member_element(core.LiteralExpression), RuntimeError,
         "Cannot construct an abstract element of type LiteralExpression"),
        (lambda m: m["P::z"].t_feature_value.set_member_element(core.Classifier), TypeError,
         "Unexpected member element type Classifier, expected one of Expression, including their subtypes"),
        (lambda m: m["P::z"].t_feature_value.set_member_element(int), TypeError, "type is not an AstNode"),
        (lambda m: m["P::z"].t_feature_value.extract_member_element(), ValueError, "Member is empty"),
        (lambda m: m["P::z"].t_feature_value.set_member_element(5), TypeError, "incompatible function arguments"),
    ],
)
def test_member_refusals_leave_the_model_alone(model, call, error, message):
    before = [(str(e), type(e)) for e in testing.model_elements(model.document)]
    with pytest.raises(error, match=message.replace("(", r"\(").replace("|", r"\|")):
        call(model)
    assert [(str(e), type(e)) for e in testing.model_elements(model.document)] == before
    assert not model["P::z"].t_feature_value


def test_new_member_from_a_class_and_the_default(model):
    z, w = model["P::z"], model["P::w"]
    membership, element = z.t_feature_value.set_member_element(core.LiteralBoolean)
    assert type(element) is core.LiteralBoolean and testing.owner(element) is z
    assert z.t_feature_value.member_element is element
    # A multiplicity slot that is full keeps its pair; an empty one gets an element of exactly its kind.
    full = w.t_multiplicity
    pair = full.membership, full.member_element
    assert full.add_member_element() == pair
    empty = z.t_multiplicity
    assert not empty
    _, made = empty.add_member_element()
    assert type(made) is core.MultiplicityRange and bool(z.t_multiplicity)


def test_set_none_removes(model):
    z, x = model["P::z"], model["P::x"]
    assert z.t_feature_value.set_member_element(None) is None
    assert x.t_feature_value.set_member_element(None) is None and not x.t_feature_value


@pytest.mark.parametrize(
    "edit",
    [
        lambda a: a.set_member_element(None),
        lambda a: a.remove_member_element(),
        lambda a: a.extract_member_element(),
        lambda a: a.add_member_element(),
        lambda a: a.set_member_element(core.LiteralBoolean),
        lambda a: a.set_member_element(a.member_element),
    ],
    ids=["set-none", "remove", "extract", "add", "new-from-class", "set"],
)
def test_edits_through_a_released_owner_raise_and_build_nothing(model, edit):
    x = model["P::x"]
    accessor = x.t_feature_value
    testing.release(x)
    count = len(testing.model_elements(model.document))
    with pytest.raises(RuntimeError, match="Invalid owner - must be alive"):
        edit(accessor)
    assert len(testing.model_elements(model.document)) == count


def test_referencing_slot_takes_any_element_of_any_document(model):
    (expression,) = model.all(core.MetadataAccessExpression)
    accessor = expression.t_referenced
    # Before name resolution the reference is a placeholder of the kind the notation asks for.
    assert type(accessor) is core.ElementAccessor and type(accessor.member_element) is core.Namespace
    other = other_document()
    d = other["Q::D"]
    membership, element = accessor.set_member_element(d, name_id=core.NameID.Short)
    assert element is d and type(membership) is core.Membership and testing.owner(d) is other["Q"]
    # Another document's element is referenced, never owned, and its document stays alive with it.
    del other
    assert str(accessor.member_element) == "Q::D"


def test_reference_of_a_declaration_is_not_modifiable(model):
    (g_typing,) = [t for t in model.all(core.FeatureTyping) if str(t).startswith("P::g::")]
    accessor = g_typing.t_type
    placeholder = accessor.element
    assert not accessor.modifiable and type(placeholder) is core.Classifier
    assert accessor.try_set(model["P::A"]) is None
    with pytest.raises(ValueError, match="Could not set element reference because the relationship cannot be modified"):
        accessor.set(model["P::A"])
    with pytest.raises(ValueError, match="Could not set feature chaining because the relationship cannot be modified"):
        accessor.set_chain([model["P::f"]])
    assert accessor.try_set_chain([]) is None
    # The kind check comes before the modifiable test.
    with pytest.raises(TypeError, match="Unexpected element reference type Package, expected one of Type"):
        accessor.try_set(model["P"])
    assert accessor.element is placeholder


def test_reference_of_a_member_relationship_is_set_and_chained(model):
    (typing,) = [t for t in model.all(core.FeatureTyping) if testing.owner(t) is model["P"]]
    accessor = typing.t_type
    assert accessor.modifiable and type(accessor.element) is core.Classifier
    assert accessor.set(model["P::B"]) is model["P::B"] and typing.t_type.element is model["P::B"]
    chain = accessor.set_chain([model["P::f"], model["P::g"]])
    assert type(chain) is core.Feature and accessor.element is chain
    again = accessor.set_chain([model["P::x"]])
    assert again is chain
    assert [type(c) for c in testing.children(chain).collect()] == [core.FeatureChaining]
    other = other_document()
    assert accessor.try_set(other["Q::D"]) is other["Q::D"] and accessor.element is other["Q::D"]
    (sub,) = model.all(core.Subclassification)
    classifier_end = sub.t_superclassifier
    assert type(classifier_end) is core.ClassifierReference and type(classifier_end.element) is core.Classifier
    with pytest.raises(TypeError, match="Unexpected element reference type Feature, expected one of Classifier"):
        classifier_end.set(model["P::f"])


def test_reference_edit_through_a_released_relationship(model):
    (typing,) = [t for t in model.all(core.FeatureTyping) if testing.owner(t) is model["P"]]
    accessor = typing.t_type
    testing.release(typing)
    for edit in (lambda: accessor.try_set(model["P::B"]), lambda: accessor.try_set_chain([])):
        with pytest.raises(RuntimeError, match="Invalid owner - must be alive"):
            edit()


def test_chained_member_slot_reuses_its_chain():
    handle, diagnostics = core.Document.parse_string_st(
        "state def S { state a; state b; transition t first a then b; }", core.ModelLanguage.SysML)
    assert diagnostics == []
    with handle.lock() as document:
        m = Model(document)
        (transition,) = m.all(core.TransitionUsage)
        a, b = m["S::a"], m["S::b"]
        accessor = transition.t_source
        assert type(accessor) is core.ChainedFeatureMemberAccessor and type(accessor.member_element) is core.Feature
        membership, chain = accessor.set_member_element_chain([a])
        assert type(membership) is core.OwningMembership and type(chain) is core.Feature
        assert accessor.set_member_element_chain([a, b]) == (membership, chain)
        assert [type(c) for c in testing.children(chain).collect()] == [core.FeatureChaining] * 2
        # A plain reference again releases the chain and its membership.
        membership, element = accessor.set_member_element(b, name_id=core.NameID.Short)
        assert type(membership) is core.Membership and element is b and testing.owner(b) is m["S"]
        with pytest.raises(TypeError, match="incompatible function arguments"):
            accessor.set_member_element_chain([a, m["S"]])
