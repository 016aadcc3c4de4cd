"""Positions and ranges in the three encodings."""

import pytest

from norvex import core

POSITIONS = [core.PositionUtf8, core.PositionUtf16, core.PositionUtf32]
RANGES = [core.RangeUtf8, core.RangeUtf16, core.RangeUtf32]
FAMILY = list(zip(POSITIONS, RANGES, ["Utf8", "Utf16", "Utf32"]))


@pytest.mark.parametrize(("position", "range_", "tag"), FAMILY)
def test_class_attributes(position, range_, tag):
    assert position.__cpp_name__ == f"norvex::Position<{tag}Tag>"
    assert range_.__cpp_name__ == f"norvex::Range<{tag}Tag>"
    number = tag[3:]
    assert position.__doc__ == f"Utf-{number} based text position"
    assert range_.__doc__ == f"Utf-{number} based text range"


@pytest.mark.parametrize("position", POSITIONS)
def test_position_construction(position):
    assert (position().line, position().character) == (0, 0)
    assert (position(line=3).line, position(line=3).character) == (3, 0)
    assert position(2**64 - 1, 1).line == 2**64 - 1
    for bad in (-1, 1.0, 2**64, "1", None):
        with pytest.raises(TypeError):
            position(bad)
    value = position()
    with pytest.raises(TypeError):
        value.character = -1
    assert value.character == 0


@pytest.mark.parametrize(
    ("left", "right", "expected"),
    [
        ((1, 9), (2, 0), {"<": True, "<=": True, ">": False, ">=": False, "==": False}),
        ((2, 0), (2, 0), {"<": False, "<=": True, ">": False, ">=": True, "==": True}),
        ((2, 1), (2, 0), {"<": False, "<=": False, ">": True, ">=": True, "==": False}),
    ],
)
@pytest.mark.parametrize("position", POSITIONS)
def test_position_order(position, left, right, expected):
    a, b = position(*left), position(*right)
    assert {"<": a < b, "<=": a <= b, ">": a > b, ">=": a >= b, "==": a == b} == expected
    assert (a != b) is not expected["=="]


def test_positions_of_different_encodings_do_not_mix():
    a, b = core.PositionUtf8(1, 2), core.PositionUtf16(1, 2)
    assert a != b and not (a == b)
    with pytest.raises(TypeError):
        a < b
    with pytest.raises(TypeError):
        core.RangeUtf8(b, b)
    with pytest.raises(TypeError):
        core.RangeUtf16(b, b).start = a
    assert isinstance(hash(a), int)


@pytest.mark.parametrize(("position", "range_", "tag"), FAMILY)
def test_ranges_refer_into_their_storage(position, range_, tag):
    with pytest.raises(TypeError):
        range_()
    r = range_(position(2, 0), end=position(0, 1))  # a reversed range is kept as given
    assert (r.start.line, r.end.character) == (2, 1)
    start = r.start
    start.line = 4
    assert r.start.line == 4
    del r
    assert start.line == 4  # the position keeps its range alive
    r = range_(position(), position())
    end = position(5, 5)
    r.end = end
    end.line = 9
    assert r.end == position(5, 5)
    assert r == range_(position(), position(5, 5)) and r != range_(position(), position(5, 6))


def test_record_text():
    assert str(core.PositionUtf8(1, 2)) == "PositionUtf8 {\n  .line = 1,\n  .character = 2,\n}"
    assert str(core.RangeUtf8(core.PositionUtf8(0, 1), core.PositionUtf8(2, 3))) == (
        "RangeUtf8 {\n"
        "  .start = PositionUtf8 {\n    .line = 0,\n    .character = 1,\n  },\n"
        "  .end = PositionUtf8 {\n    .line = 2,\n    .character = 3,\n  },\n"
        "}"
    )
    for cls in (core.PositionUtf16, core.RangeUtf32):
        args = () if cls is core.PositionUtf16 else (core.PositionUtf32(), core.PositionUtf32())
        text = str(cls(*args))
        assert text.startswith(cls.__name__ + " {\n") and text.endswith("}")
