"""Random edits through the containers and accessors of a parsed model (fixed seed, bounded count): every
edit either succeeds or raises one of the documented Python errors, and afterwards every list holds
only the kinds it admits."""

import random

import pytest

import _norvex_testing as testing
from norvex import core

SOURCE = """package P {
    classifier A; classifier B specializes A;
    feature f; feature g = 1; feature h[2];
    package Q { classifier X; feature y; }
}"""
RELATIONSHIPS = [core.OwningMembership, core.Membership, core.FeatureMembership, core.Subclassification,
                 core.Subsetting, core.Redefinition, core.FeatureTyping, core.Intersecting, core.Annotation,
                 core.Element, core.NamespaceImport]
CLASSES = [core.Classifier, core.Feature, core.Package, core.LiteralInteger, core.LiteralExpression,
           core.Element, core.MultiplicityRange, core.Comment]
ADMITTED = {
    "t_body": (core.Membership, core.Import),
    "t_heritage": (core.Specialization, core.Conjugation),
}
EXPECTED = (TypeError, ValueError, IndexError, RuntimeError)


def edits(rng, element, pool):
    """One random edit of `element` through one of its containers or accessors."""
    choices = []
    if isinstance(element, core.Package):
        choices.append("t_body")
    if isinstance(element, core.Type):
        choices += ["t_heritage", "t_multiplicity"]
    if isinstance(element, core.Feature):
        choices.append("t_feature_value")
    if not choices:
        return
    target = getattr(element, rng.choice(choices))
    index = rng.randint(-4, 4)
    other = rng.choice(pool)
    if isinstance(target, core.ChildrenNodes):
        operations = [
            lambda: target.append(rng.choice(RELATIONSHIPS), other),
            lambda: target.insert(index, rng.choice(RELATIONSHIPS), other),
            lambda: target.replace(index, rng.choice(RELATIONSHIPS), other),
            lambda: target.pop(index),
            lambda: target.extract(index),
            lambda: target.remove_element(other),
            lambda: target.at(index),
        ]
        if isinstance(target, core.OwnedChildrenNodes):
            operations.append(lambda: target.append(rng.choice(RELATIONSHIPS), rng.choice(CLASSES)))
        if isinstance(target, core.ChainedChildrenNodes):
            features = [e for e in pool if isinstance(e, core.Feature)][:2]
            operations.append(lambda: target.append_chain(rng.choice(RELATIONSHIPS), features))
    else:
        operations = [
            lambda: target.set_member_element(other),
            lambda: target.set_member_element(None),
            lambda: target.set_member_element(rng.choice(CLASSES)),
            lambda: target.add_member_element(),
            lambda: target.extract_member_element(),
            lambda: target.remove_member_element(),
        ]
    return rng.choice(operations)()


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_random_edits_keep_every_list_admitted(seed):
    rng = random.Random(seed)
    handle, diagnostics = core.Document.parse_string_st(SOURCE, core.ModelLanguage.KerML)
    assert diagnostics == []
    outcomes = {"ok": 0, "refused": 0}
    with handle.lock() as document:
        for _ in range(300):
            pool = testing.model_elements(document)
            try:
                edits(rng, rng.choice(pool), pool)
                outcomes["ok"] += 1
            except EXPECTED:
                outcomes["refused"] += 1
        for element in testing.model_elements(document):
            for name, admitted in ADMITTED.items():
                if hasattr(element, name):
                    for relationship in getattr(element, name).relationships:
                        assert isinstance(relationship, admitted), (element, relationship)
    # Both paths ran: the table of edits is not all refusals.
    assert outcomes["ok"] > 0 and outcomes["refused"] > 0
