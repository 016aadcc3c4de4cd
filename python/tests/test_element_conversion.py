"""Element objects: one live object per element, the keep-alive chain to the document, the edit guards
and lazy views whose items are elements."""

import gc
import subprocess
import sys
import textwrap
import threading
import warnings

import pytest

import _norvex_testing as testing
from norvex import core

SOURCE = "package P { part def A; part a : A; part b : A; }"


def parsed(source=SOURCE):
    handle, diagnostics = core.Document.parse_string_st(source, core.ModelLanguage.SysML)
    assert diagnostics == []
    return handle


def package(root):
    (membership,) = testing.children(root).collect()
    (pkg,) = testing.children(membership).collect()
    assert type(pkg) is core.Package
    return pkg


def members(pkg):
    """The member elements of the package, through its memberships."""
    return [element for m in testing.children(pkg).collect() for element in testing.children(m).collect()]


def test_identity_class_and_one_document_object():
    handle = parsed()
    with handle.lock() as document:
        root = testing.root_element(document)
        count = testing.document_use_count(root)
        assert testing.root_element(document) is root
        assert type(root) is core.Namespace
        pkg = package(root)
        part_def, a, b = members(pkg)
        # The actual metaclass's class, whatever the view's declared item type.
        assert [type(e) for e in (part_def, a, b)] == [core.PartDefinition, core.PartUsage, core.PartUsage]
        assert members(pkg)[1] is a
        # More element objects of the same document take no further document reference.
        assert testing.document_use_count(root) == count


def test_a_collected_object_is_made_again_with_its_class():
    handle = parsed()
    with handle.lock() as document:
        root = testing.root_element(document)
        first = members(package(root))[1]
        first_id, text = id(first), str(first)
        del first
        gc.collect()
        again = members(package(root))[1]
        assert type(again) is core.PartUsage and str(again) == text
        del first_id


def test_element_and_view_outlive_every_other_wrapper():
    handle = parsed()
    with handle.lock() as document:
        root = testing.root_element(document)
        pkg = package(root)
        view = testing.children(pkg)
        a = members(pkg)[1]
        before = testing.document_use_count(root)
    del handle, document, root, pkg
    gc.collect()
    assert str(a) == "P::a"
    assert len(view.collect()) == 3
    assert before >= 1


def test_document_object_made_by_conversion_holds_one_reference():
    handle = parsed()
    with handle.lock() as document:
        root = testing.root_element(document)
        base = testing.document_use_count(root)
        kept = members(package(root))
        assert testing.document_use_count(root) == base
        assert len(kept) == 3


@pytest.mark.parametrize(
    ("result", "action"),
    [
        (None, core.VisitAction.Continue),
        (True, core.VisitAction.Continue),
        (False, core.VisitAction.Stop),
        (core.VisitAction.Stop, core.VisitAction.Stop),
        (core.VisitAction.Continue, core.VisitAction.Continue),
    ],
)
def test_to_visit_action(result, action):
    assert testing.to_visit_action(result) == action


def test_to_visit_action_refuses_other_values():
    with pytest.raises(RuntimeError, match="bad cast"):
        testing.to_visit_action(3)


def test_element_views_empty_and_three_items():
    handle = parsed()
    with handle.lock() as document:
        pkg = package(testing.root_element(document))
        view = testing.children(pkg)
        items = view.collect()
        assert len(items) == 3 and view.count() == 3 and not view.empty()
        assert [view.at(i) for i in range(3)] == items and view.at(3) is None
        assert all(view.at(i) is items[i] for i in range(3))
        leaf = testing.children(items[0]).collect()[0]
        empty = testing.children(leaf)
        assert empty.collect() == [] and empty.count() == 0 and empty.empty() and empty.at(0) is None


@pytest.mark.parametrize(
    ("answers", "visited"),
    [
        ([None, None, None], 3),
        ([True, False, True], 2),
        ([core.VisitAction.Stop], 1),
        ([core.VisitAction.Continue, None, False], 3),
    ],
)
def test_element_view_for_each_stop_rules(answers, visited):
    handle = parsed()
    with handle.lock() as document:
        view = testing.children(package(testing.root_element(document)))
        seen = []

        def visit(item):
            seen.append(item)
            return answers[len(seen) - 1]

        view.for_each(visit)
        assert seen == view.collect()[:visited]


def test_element_view_sees_later_edits():
    handle = parsed()
    with handle.lock() as document:
        pkg = package(testing.root_element(document))
        view = testing.children(pkg)
        first, second, third = view.collect()
        testing.remove_membership(pkg, second)
        assert view.count() == 2
        assert view.collect() == [first, third]
        testing.append_part(pkg)
        assert view.count() == 3 and view.at(0) is first and type(view.at(2)) is core.OwningMembership


def test_view_items_of_two_documents_keep_their_own_document():
    one, two = parsed(), parsed("package Q;")
    with one.lock() as d1, two.lock() as d2:
        r1, r2 = testing.root_element(d1), testing.root_element(d2)
        assert testing.document_use_count(package(r1)) == testing.document_use_count(r1)
        assert str(package(r2)) == "Q" and str(package(r1)) == "P"


@pytest.mark.parametrize(
    ("cls", "expected"),
    [(core.Membership, 3), (core.Element, 0), (core.CrossSubsetting, 174)],
)
def test_check_ast_node_type(cls, expected):
    assert testing.check_ast_node_type(cls) == expected


@pytest.mark.parametrize("value", [int, object(), 3, str])
def test_check_ast_node_type_refuses(value):
    with pytest.raises(TypeError, match="^type is not an AstNode$"):
        testing.check_ast_node_type(value)


@pytest.mark.parametrize(("kind", "text"), [(0, "Element"), (174, "CrossSubsetting"), (175, "unknown"), (255, "unknown")])
def test_kind_names(kind, text):
    assert testing.kind_name(kind) == text


@pytest.mark.parametrize(
    ("admitted", "subtypes", "detail", "message"),
    [
        ([4, 10], True, "", "Unexpected relationship type Dependency, expected one of OwningMembership | Annotation, including their subtypes"),
        ([4], False, "", "Unexpected relationship type Dependency, expected one of OwningMembership"),
        ([], False, "why", "Unexpected relationship type Dependency, expected one of : why"),
        ([4], True, "why", "Unexpected relationship type Dependency, expected one of OwningMembership, including their subtypes: why"),
    ],
)
def test_unexpected_type_message(admitted, subtypes, detail, message):
    with pytest.raises(TypeError) as raised:
        testing.raise_unexpected_type(2, admitted, "relationship", subtypes, detail)
    assert str(raised.value) == message


def test_ownership_guards():
    one, two = parsed(), parsed("package Q;")
    with one.lock() as d1, two.lock() as d2:
        pkg = package(testing.root_element(d1))
        part_def, a, _ = members(pkg)
        other = package(testing.root_element(d2))
        testing.check_ownership(pkg, False, other)
        testing.check_ownership(pkg, False, a)
        with pytest.raises(ValueError, match="^Cannot take ownership of an element from another document!$"):
            testing.check_ownership(pkg, True, other)
        with pytest.raises(ValueError, match="^Cannot steal ownership of an element!$"):
            testing.check_ownership(pkg, True, a)
        testing.release(part_def)
        testing.check_ownership(pkg, True, part_def)
        for check in (lambda: testing.check_owner_alive(part_def), lambda: testing.check_ownership(part_def, False, a)):
            with pytest.raises(RuntimeError, match="^Invalid owner - must be alive. Add this Element to a model tree before attempting to modify it.$"):
                check()


@pytest.mark.parametrize("edit", ["release", "append"])
def test_for_each_walks_a_snapshot_while_the_callback_edits(edit):
    handle = parsed()
    with handle.lock() as document:
        pkg = package(testing.root_element(document))
        view = testing.children(pkg)
        before = view.collect()
        seen = []

        def visit(item):
            seen.append(item)
            if edit == "release":
                testing.remove_membership(pkg, before[len(seen) % 3])
            else:
                testing.append_part(pkg)

        view.for_each(visit)
        assert seen == before
        assert view.count() == (0 if edit == "release" else 6)


def test_for_each_propagates_the_callback_error():
    handle = parsed()
    with handle.lock() as document:
        view = testing.children(package(testing.root_element(document)))

        def visit(item):
            raise KeyError("stop here")

        with pytest.raises(KeyError, match="stop here"):
            view.for_each(visit)


def test_element_getter_gives_the_one_object_or_none():
    handle = parsed()
    with handle.lock() as document:
        root = testing.root_element(document)
        assert testing.owner(root) is None
        pkg = package(root)
        assert testing.owner(pkg) is root
        assert all(testing.owner(member) is pkg for member in members(pkg))


def test_text_getter_and_setters():
    handle = parsed()
    with handle.lock() as document:
        pkg = package(testing.root_element(document))
        assert testing.declared_name(pkg) == "P"
        testing.set_declared_name(pkg, "Q")
        assert testing.declared_name(pkg) == "Q" and str(pkg) == "Q"
        testing.set_declared_name(pkg, None)
        assert testing.declared_name(pkg) is None
        for bad in (3, b"Q", 1.5):
            with pytest.raises(TypeError, match="incompatible function arguments"):
                testing.set_declared_name(pkg, bad)
        with pytest.raises(TypeError, match="incompatible function arguments"):
            testing.set_declared_name_strict(pkg, None)
        assert testing.declared_name(pkg) is None
        with pytest.raises(TypeError, match="incompatible function arguments"):
            testing.declared_name(3)


VARIATION_SOURCE = "package P { part def A; enum def E; }"


@pytest.mark.parametrize("bad", [1, 0, None, "yes"])
def test_bool_setter_takes_only_true_and_false(bad):
    handle = parsed(VARIATION_SOURCE)
    with handle.lock() as document:
        part_def = members(package(testing.root_element(document)))[0]
        with pytest.raises(TypeError, match="incompatible function arguments"):
            testing.set_variation_or_ignore(part_def, bad)
        assert testing.is_variation(part_def) is False
        testing.set_variation_or_ignore(part_def, True)
        assert testing.is_variation(part_def) is True


def test_refusing_setter_and_its_try_twin():
    handle = parsed(VARIATION_SOURCE)
    with handle.lock() as document:
        part_def, enum_def = members(package(testing.root_element(document)))
        assert type(enum_def) is core.EnumerationDefinition
        assert testing.try_set_is_variation(part_def, True) is True and testing.is_variation(part_def)
        testing.set_is_variation(part_def, False)
        assert testing.is_variation(part_def) is False
        # An enumeration definition is a variation for good.
        assert testing.is_variation(enum_def) is True
        assert testing.try_set_is_variation(enum_def, False) is False
        with pytest.raises(TypeError, match="^Property is_variation is immutable on this object$"):
            testing.set_is_variation(enum_def, False)
        assert testing.is_variation(enum_def) is True
        with pytest.raises(TypeError, match="incompatible function arguments"):
            testing.try_set_is_variation(part_def, 1)


def test_deprecated_getter_warns_then_reads():
    handle = parsed()
    with handle.lock() as document:
        pkg = package(testing.root_element(document))
        with pytest.warns(DeprecationWarning, match="old_declared_name is deprecated"):
            assert testing.old_declared_name(pkg) == "P"
        with warnings.catch_warnings(record=True) as later:
            warnings.simplefilter("always")
            assert testing.old_declared_name(pkg) == "P"
        assert later == []


def test_deprecated_getter_raises_the_warning_turned_into_an_error():
    script = textwrap.dedent(
        """
        import warnings
        import _norvex_testing as testing
        from norvex import core
        handle, _ = core.Document.parse_string_st("package P;", core.ModelLanguage.SysML)
        with handle.lock() as document:
            root = testing.root_element(document)
            warnings.simplefilter("error")
            for _ in range(2):
                try:
                    testing.old_declared_name(root)
                except DeprecationWarning as error:
                    print("raised", error)
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n")[:2] == ["raised old_declared_name is deprecated"] * 2


def test_view_getter_accepts_any_owner_until_used():
    view = testing.children(3)
    with pytest.raises(RuntimeError, match="could not cast"):
        view.count()


def test_reading_elements_under_the_lock_during_a_run():
    """Element reads take no document lock: a reader that holds the SharedMutex lock runs safely beside a
    pipeline run on a multi-threaded document."""
    url = "file:///locked.sysml"
    handle = core.Document.create_mt(core.DocumentOptions(core.Url(url), "sysml"))
    text = core.TextDocument.create_mt(core.Url(url), "sysml", "package P { " + "part p; " * 200 + "}")
    with handle.lock() as document:
        document.text_document = text
    reads = []
    done = threading.Event()

    def read():
        while not done.is_set():
            with handle.lock() as document:
                root = testing.root_element(document)
                reads.append(None if root is None else testing.children(root).count())

    reader = threading.Thread(target=read)
    reader.start()
    pipeline = core.make_pipeline(core.PipelineOptions())
    result = core.Executor(2).run(pipeline.schedule([handle], core.ScheduleOptions(core.ValidationTiming.Never)))
    done.set()
    reader.join()
    assert bool(result) and reads
    with handle.lock() as document:
        assert [str(m) for m in members(package(testing.root_element(document)))][:2] == ["P::p", "P::p"]


VIEWS = {"members": testing.owned_members, "parts": testing.owned_parts, "memberships": testing.owned_memberships}


@pytest.mark.parametrize(
    ("view", "source", "expected"),
    [
        ("members", "package P;", []),
        ("members", SOURCE, ["P::A", "P::a", "P::b"]),
        ("parts", SOURCE, ["P::a", "P::b"]),
        ("parts", "package P { part def A; }", []),
        ("memberships", SOURCE, ["OwningMembership"] * 3),
    ],
)
def test_member_views(view, source, expected):
    handle = parsed(source)
    with handle.lock() as document:
        pkg = package(testing.root_element(document))
        items = VIEWS[view](pkg)
        collected = items.collect()
        texts = [type(x).__name__ if view == "memberships" else str(x) for x in collected]
        assert texts == expected
        assert items.count() == len(expected) and items.empty() == (not expected)
        assert all(items.at(i) is collected[i] for i in range(len(expected)))
        assert items.at(len(expected)) is None
        with pytest.raises(IndexError, match=f"^Index {len(expected)} out of bounds$"):
            items[len(expected)]
        if expected:
            assert items[0] is collected[0]
        if view == "members":
            assert all(testing.owner(x) is pkg for x in collected)


def test_member_view_stops_and_sees_edits():
    handle = parsed()
    with handle.lock() as document:
        pkg = package(testing.root_element(document))
        parts = testing.owned_parts(pkg)
        seen = []
        parts.for_each(lambda item: seen.append(item) or False)
        assert seen == parts.collect()[:1]
        testing.append_part(pkg)
        assert parts.count() == 3
        testing.remove_membership(pkg, testing.owned_memberships(pkg).at(1))
        assert [str(x) for x in parts.collect()][:1] == ["P::b"] and parts.count() == 2


def test_member_view_keeps_its_owner_alive():
    handle = parsed()
    with handle.lock() as document:
        parts = testing.owned_parts(package(testing.root_element(document)))
    del handle, document
    gc.collect()
    assert [str(x) for x in parts.collect()] == ["P::a", "P::b"]
