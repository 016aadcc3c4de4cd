"""LazyIterator, Stream, ContainerView and VisitAction over native ranges of the test module."""

import collections.abc

import pytest

from norvex import core

import _norvex_testing as testing

ITEMS = [10, 11, 12, 13, 14, 15, 16]


def numbers(items=ITEMS):
    owner = testing.Numbers()
    owner.items = list(items)
    return owner


@pytest.fixture
def view():
    return numbers().view()


def test_visit_action_is_an_enum():
    import enum

    assert issubclass(core.VisitAction, enum.Enum)
    assert [(m.name, m.value) for m in core.VisitAction] == [("Continue", 0), ("Stop", 1)]
    assert core.VisitAction.Stop.__doc__ == "Stop visitation"


@pytest.mark.parametrize("cls", [core.LazyIterator, core.Stream, core.ContainerView])
def test_views_have_no_constructor(cls):
    with pytest.raises(TypeError):
        cls()


def test_container_view_is_a_sequence(view):
    assert isinstance(view, collections.abc.Sequence)
    assert issubclass(core.Stream, core.LazyIterator)


@pytest.mark.parametrize("index", [0, 3, 6, -1, -7])
def test_container_indexing_matches_list(view, index):
    assert view[index] == ITEMS[index]
    assert view.at(index) == ITEMS[index]


@pytest.mark.parametrize("index", [7, -8, 100])
def test_container_index_out_of_range(view, index):
    with pytest.raises(IndexError) as raised:
        view[index]
    assert str(raised.value) == f"Index {index} is out-of-bounds for container with size 7"
    assert view.at(index) is None
    assert view.at(index, "fallback") == "fallback"


@pytest.mark.parametrize(
    "key",
    [
        slice(None, None, -1),
        slice(None, None, 2),
        slice(1, -1),
        slice(5, 1),
        slice(-100, 100),
        slice(5, 1, -2),
        slice(None, None, -3),
        slice(0, 0),
    ],
)
def test_container_slices_match_list(view, key):
    assert view[key] == ITEMS[key]


@pytest.mark.parametrize("key", ["0", 1.0, None])
def test_container_index_of_another_type_is_a_type_error(view, key):
    with pytest.raises(TypeError):
        view[key]


@pytest.mark.parametrize(
    ("value", "start", "stop", "expected"),
    [
        (16, -1, None, 6),
        (13, 0, None, 3),
        (10, -100, 100, 0),
        (12, 2, 3, 2),
        (15, 3, -1, 5),
    ],
)
def test_container_index_searches_within_bounds(view, value, start, stop, expected):
    assert view.index(value, start, stop) == expected
    assert ITEMS.index(value, start, 100 if stop is None else stop) == expected


@pytest.mark.parametrize(
    ("value", "start", "stop"),
    [(10, -1, None), (11, 3, 1), (13, 0, 3), ("x", 0, None), (99, 0, None)],
)
def test_container_index_without_match_raises_value_error(view, value, start, stop):
    with pytest.raises(ValueError) as raised:
        view.index(value, start, stop)
    assert str(raised.value) == f"{value!r} is not in container"


def test_container_membership_and_counts():
    view = numbers([1, 2, 2, 3, 2]).view()
    assert view.count(2) == 3 and view.count(7) == 0 and view.count("2") == 0
    assert 3 in view and 7 not in view and object() not in view
    assert (len(view), bool(view), view.empty()) == (5, True, False)
    assert str(view) == "[1, 2, 2, 3, 2]"
    empty = numbers([]).view()
    assert (len(empty), bool(empty), empty.empty(), str(empty), list(empty)) == (0, False, True, "[]", [])


def test_views_reread_their_range_on_every_operation():
    owner = numbers([1, 2])
    view, lazy = owner.view(), owner.lazy()
    owner.items = [5, 6, 7]
    assert list(view) == [5, 6, 7] and lazy.collect() == [5, 6, 7] and len(view) == 3


def test_forward_iterator_stops_at_the_new_end_of_a_shrinking_range():
    owner = numbers([1, 2, 3, 4])
    iterator = iter(owner.view())
    assert next(iterator) == 1
    owner.items = [1, 2]
    assert next(iterator) == 2
    with pytest.raises(StopIteration):
        next(iterator)
    owner.items = [1, 2, 3, 4]
    with pytest.raises(StopIteration):
        next(iterator)


def test_reverse_iterator_ends_when_the_range_shrinks_below_it():
    owner = numbers([1, 2, 3, 4])
    iterator = reversed(owner.view())
    assert next(iterator) == 4
    owner.items = [1, 2]
    with pytest.raises(StopIteration):
        next(iterator)
    assert list(reversed(numbers([1, 2, 3]).view())) == [3, 2, 1]


def test_iterators_keep_the_owner_alive():
    iterator = iter(numbers([7, 8]).view())
    assert list(iterator) == [7, 8]
    stream_iterator = iter(numbers([9]).stream())
    assert list(stream_iterator) == [9]


def test_iterator_classes_are_made_once_per_range_type():
    forward, backward = iter(numbers().view()), reversed(numbers().view())
    assert type(forward) is type(iter(numbers([1]).view()))
    assert type(forward).__name__.startswith("span_") and type(backward).__name__.endswith("_rev")
    assert getattr(core.ContainerView, type(forward).__name__) is type(forward)
    assert iter(forward) is forward


def test_lazy_iterator_operations():
    lazy = numbers().lazy()
    assert (lazy.count(), lazy.empty(), bool(lazy), lazy.collect()) == (7, False, True, ITEMS)
    assert lazy.at(6) == 16 and lazy.at(7) is None and lazy[0] == 10
    with pytest.raises(IndexError) as raised:
        lazy[7]
    assert str(raised.value) == "Index 7 out of bounds"
    with pytest.raises(TypeError):
        lazy.at(-1)
    # Python's for statement falls back to __getitem__ and stops at its IndexError.
    assert [item for item in lazy] == ITEMS
    empty = numbers([]).lazy()
    assert (empty.collect(), bool(empty), empty.empty(), empty.count()) == ([], False, True, 0)


def test_internally_iterated_ranges():
    owner = testing.Numbers()
    owner.countdown = 4
    lazy = owner.countdown_lazy()
    assert (lazy.collect(), lazy.count(), lazy.at(1), lazy.empty()) == ([4, 3, 2, 1], 4, 3, False)
    owner.countdown = 0
    assert lazy.empty() and not lazy


def test_streams_iterate_from_python():
    stream = numbers().stream()
    assert list(stream) == ITEMS and stream.collect() == ITEMS


STOPS = [False, core.VisitAction.Stop]


@pytest.mark.parametrize("stop", STOPS)
def test_for_each_stops_when_the_visitor_says_so(stop):
    seen = []
    results = [None, True, core.VisitAction.Continue, stop]

    def visitor(item):
        seen.append(item)
        return results[len(seen) - 1]

    assert numbers().lazy().for_each(visitor) is None
    assert seen == ITEMS[:4]


@pytest.mark.parametrize("result", [1, 0, "stop", 1.0])
def test_for_each_rejects_other_results(result):
    with pytest.raises(RuntimeError) as raised:
        numbers().lazy().for_each(lambda item: result)
    assert str(raised.value) == "bad cast"


def test_for_each_argument_errors():
    with pytest.raises(RuntimeError) as raised:
        numbers().lazy().for_each(None)
    assert str(raised.value) == "bad function call"
    assert numbers([]).lazy().for_each(None) is None
    with pytest.raises(TypeError):
        numbers().lazy().for_each(5)

    def failing(item):
        raise KeyError(item)

    with pytest.raises(KeyError):
        numbers().lazy().for_each(failing)


def test_a_view_of_an_unconvertible_owner_is_an_internal_error():
    view = testing.view_of(object())
    with pytest.raises(RuntimeError) as raised:
        len(view)
    assert str(raised.value).startswith("Internal error: could not cast <object object at ")
    assert str(raised.value).endswith("to {anonymous}::Numbers")


def test_check_types_reports_mismatches(capfd):
    testing.check_view_types(True)
    assert capfd.readouterr().err == ""
    testing.check_view_types(False)
    err = capfd.readouterr().err
    assert "Miscompiled self type: runtime != static with:\n    {anonymous}::Numbers != {anonymous}::TestDocument" in err
    assert "Miscompiled value type: runtime != static with:\n    " in err
    assert not err.endswith("\n")


def test_element_views_share_wrappers():
    document = testing.make_document(3)
    elements = document.elements()
    first = elements[0]
    assert elements.index(first) == 0 and first in elements and elements.count(first) == 1
    assert document.elements_lazy().collect()[0] is first
    assert str(elements) == "[element 0, element 1, element 2]"
    other = testing.make_document(1).element(0)
    assert other not in elements and elements.count(other) == 0
