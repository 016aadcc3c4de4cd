"""The registration of the model classes' properties: STD and CHAINABLE on every class, the generated
properties, and the trampoline shapes that the generated binders use (bool data members, lists,
accessors that keep their owner alive, methods, end views)."""

import gc

import pytest

import _norvex_testing as testing
from norvex import core

# The classes whose STD reaches beyond their own class tree; every other class's STD is (itself,).
WIDER_STD = {
    "Relationship": ["Association", "ConnectionDefinition", "Connector", "ConnectorAsUsage", "FlowDefinition"],
    "AnnotatingElement": ["MetadataFeature", "MetadataUsage"],
    "Class": ["AssociationStructure", "Interaction", "OccurrenceDefinition"],
    "Structure": ["AssociationStructure", "ItemDefinition", "PortDefinition"],
    "DataType": ["AttributeDefinition"],
    "Behavior": ["ActionDefinition", "ConstraintDefinition", "Interaction"],
    "Function": ["CalculationDefinition", "ConstraintDefinition"],
    "Metaclass": ["MetadataDefinition"],
    "Association": ["ConnectionDefinition", "FlowDefinition"],
    "AssociationStructure": ["ConnectionDefinition"],
    "Predicate": ["ConstraintDefinition"],
    "Interaction": ["FlowDefinition"],
    "Step": ["ActionUsage", "ConstraintUsage", "Flow", "FlowUsage"],
    "Expression": ["CalculationUsage", "ConstraintUsage"],
    "MetadataFeature": ["MetadataUsage"],
    "BooleanExpression": ["ConstraintUsage"],
    "Invariant": ["AssertConstraintUsage", "SatisfyRequirementUsage"],
    "Connector": ["ConnectorAsUsage"],
    "Flow": ["FlowUsage"],
    "SuccessionFlow": ["SuccessionFlowUsage"],
    "Succession": ["SuccessionAsUsage", "SuccessionFlow", "SuccessionFlowUsage"],
    "BindingConnector": ["BindingConnectorAsUsage"],
    "OccurrenceUsage": ["ConnectionUsage", "FlowUsage"],
    "ItemUsage": ["ConnectionUsage"],
    "PartUsage": ["ConnectionUsage"],
    "ActionUsage": ["FlowUsage"],
    "EventOccurrenceUsage": ["ExhibitStateUsage", "IncludeUseCaseUsage", "PerformActionUsage"],
    "AssertConstraintUsage": ["SatisfyRequirementUsage"],
    "PerformActionUsage": ["ExhibitStateUsage", "IncludeUseCaseUsage"],
    "Expose": ["MembershipExpose", "NamespaceExpose"],
}
CHAINABLE = {
    "Specialization": True, "Subclassification": False, "Subsetting": True, "Redefinition": True,
    "FeatureTyping": False, "TypeFeaturing": False, "FeatureInverting": True, "FeatureChaining": False,
    "ReferenceSubsetting": True, "Conjugation": True, "Intersecting": True, "Unioning": True,
    "Disjoining": True, "Differencing": True, "PortConjugation": False, "ConjugatedPortTyping": False,
    "CrossSubsetting": True,
}


def model_classes():
    return [cls for cls in vars(core).values() if isinstance(cls, type) and issubclass(cls, core.Element)]


def test_std_of_every_class():
    classes = model_classes()
    assert len(classes) == 175
    for cls in classes:
        expected = [cls.__name__] + WIDER_STD.get(cls.__name__, [])
        assert [c.__name__ for c in cls.STD] == expected, cls.__name__
        assert all(c is getattr(core, c.__name__) for c in cls.STD)


def test_chainable_only_on_the_specialization_like_relationships():
    for cls in model_classes():
        # Subclasses inherit the attribute; only the ones named carry their own.
        own = "CHAINABLE" in vars(cls)
        assert own == (cls.__name__ in CHAINABLE), cls.__name__
        if own:
            assert vars(cls)["CHAINABLE"] is CHAINABLE[cls.__name__], cls.__name__


def parsed(source):
    handle, diagnostics = core.Document.parse_string_st(source, core.ModelLanguage.SysML)
    assert diagnostics == []
    return handle


def package_members(document):
    root = testing.root_element(document)
    (pkg,) = testing.owned_members(root).collect()
    return pkg, testing.owned_members(pkg).collect()


def test_isinstance_follows_std():
    handle = parsed("package P { part p; flow def F; }")
    with handle.lock() as document:
        _, (part, flow_def) = package_members(document)
        assert not isinstance(flow_def, core.Association) and isinstance(flow_def, core.Association.STD)
        assert isinstance(part, core.PartUsage.STD) and not isinstance(part, core.Relationship.STD)


def test_generated_properties_of_element():
    handle = parsed("package P { part p; }")
    with handle.lock() as document:
        pkg, (part,) = package_members(document)
        assert part.scoped_owner is pkg and pkg.scoped_owner is testing.root_element(document)
        state = part.sema_state
        assert isinstance(state, core.SemaState)
        part.sema_state = core.SemaState.Resolved if state != core.SemaState.Resolved else core.SemaState.Active
        assert part.sema_state != state
        for bad in (None, "Resolved"):
            with pytest.raises(TypeError, match="incompatible function arguments"):
                part.sema_state = bad
        with pytest.raises(AttributeError):
            part.scoped_owner = pkg
        assert type(part).sema_state.__doc__.startswith("The state of semantic resolution")
        assert core.Element.sema_state.fget.__nb_signature__[0][0] == "def sema_state(self) -> SemaState"


@pytest.mark.parametrize("bad", [1, 0, None])
def test_bool_data_member(bad):
    report = testing.Report()
    assert report.fatal is False
    report.fatal = True
    assert report.fatal is True
    with pytest.raises(TypeError, match="incompatible function arguments"):
        report.fatal = bad
    assert report.fatal is True
    report.fatal = False
    assert report.fatal is False


DEPENDENCY = "package P { part a; part b; dependency d from a, b to a; }"


def resolved(source):
    """A document whose references are resolved, so that the dependency's ends are filled."""
    handle = parsed(source)
    with handle.lock() as document:
        core.collect_exports(document)
        index = core.StaticIndex()
        index.insert(document)
    core.Sema().resolve([handle], index, core.Stdlib(index), lambda *args: None)
    return handle


def test_list_getter_and_end_view():
    handle = resolved(DEPENDENCY)
    with handle.lock() as document:
        _, (a, b, dependency) = package_members(document)
        first = testing.client_list(dependency)
        assert first == [a, b] and first[0] is a and testing.client_list(dependency) is not first
        first.clear()
        assert testing.client_list(dependency) == [a, b]
        view = testing.clients_view(dependency)
        assert len(view) == 2 and view[0] is a and view[-1] is b and list(reversed(view)) == [b, a]
        assert view.count(b) == 1 and view.count(dependency) == 0 and view.index(b) == 1
        with pytest.raises(ValueError):
            view.index(dependency)
        with pytest.raises(TypeError, match="incompatible function arguments"):
            testing.client_list(a)
        with pytest.raises(RuntimeError, match="could not cast"):
            len(testing.clients_view(a))


def test_accessor_keeps_its_owner_and_document_alive():
    handle = parsed(DEPENDENCY)
    with handle.lock() as document:
        _, (a, _, _) = package_members(document)
        accessor = testing.name_accessor(a)
        assert testing.name_accessor(a) is not accessor
        with pytest.raises(TypeError, match="incompatible function arguments"):
            testing.name_accessor(3)
        owner = id(a)
    del handle, document, a
    gc.collect()
    # The owner's object itself lives on: the accessor hands out the very same object.
    assert id(accessor.element) == owner and accessor.name == "a"


def test_method_trampoline():
    handle = parsed(DEPENDENCY)
    with handle.lock() as document:
        pkg, (a, _, _) = package_members(document)
        assert testing.rename_and_owner(a, False, "x") is pkg and str(a) == "P::a"
        assert testing.rename_and_owner(a, True, "x") is pkg and str(a) == "P::x"
        assert testing.rename_and_owner(pkg, False, "") is testing.root_element(document)
        for args in ((a, 1, "y"), (a, None, "y"), (a, True, 3), (3, True, "y")):
            with pytest.raises(TypeError, match="incompatible function arguments"):
                testing.rename_and_owner(*args)
        assert str(a) == "P::x"
        assert testing.clear_name(a) is None and testing.declared_name(a) is None


@pytest.mark.parametrize(
    ("source", "comments", "metadata"),
    [
        ("package P { part p; }", [], []),
        # Documentation is a Comment; metadata is neither; a nested part is no annotating element.
        ("package P { metadata def M; part p { comment /* c */ doc /* d */ @M; part q; } }",
         ["Comment", "Documentation"], ["MetadataUsage"]),
        # A comment about another element is owned by the package, not by the element it annotates.
        ("package P { part p; comment about p /* c */ }", [], []),
    ],
)
def test_element_views_of_several_kinds(source, comments, metadata):
    handle = parsed(source)
    with handle.lock() as document:
        pkg, found = package_members(document)
        part = next(e for e in found if type(e) is core.PartUsage)
        for view, expected in ((part.comments, comments), (part.metadata, metadata)):
            items = view.collect()
            assert [type(x).__name__ for x in items] == expected
            assert view.count() == len(expected) and view.empty() == (not expected)
            assert view.at(len(expected)) is None and all(view.at(i) is x for i, x in enumerate(items))
            assert all(x.scoped_owner is part for x in items)
        assert part.comments is not part.comments
