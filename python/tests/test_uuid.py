"""Element identifiers cross the boundary as uuid.UUID."""

import uuid

import pytest

import _norvex_testing as testing


@pytest.mark.parametrize(
    ("raw", "text"),
    [
        (bytes(range(16)), "00010203-0405-0607-0809-0a0b0c0d0e0f"),
        (bytes(16), "00000000-0000-0000-0000-000000000000"),
        (b"\xff" * 16, "ffffffff-ffff-ffff-ffff-ffffffffffff"),
        (b"\x0a" * 16, "0a0a0a0a-0a0a-0a0a-0a0a-0a0a0a0a0a0a"),
    ],
)
def test_identifiers_convert_both_ways(raw, text):
    converted = testing.uuid_from_bytes(raw)
    assert type(converted) is uuid.UUID and str(converted) == text and converted.bytes == raw
    assert testing.uuid_to_bytes(uuid.UUID(text)) == raw
    assert testing.uuid_roundtrip(converted) == converted


@pytest.mark.parametrize("value", [0, 2**128 - 1, 0x0102030405060708090A0B0C0D0E0F10])
def test_integers_give_their_big_endian_bytes(value):
    assert testing.uuid_to_bytes(uuid.UUID(int=value)) == value.to_bytes(16, "big")


def test_a_subclass_converts_by_its_int_value():
    class Derived(uuid.UUID):
        pass

    assert testing.uuid_to_bytes(Derived(int=5)) == (5).to_bytes(16, "big")


# Hostile UUIDs replace the value that the conversion reads, although typing marks it final.
class WrongLength(uuid.UUID):
    @property  # type: ignore[misc]
    def int(self):
        class Number(int):
            def to_bytes(self, *args, **kwargs):
                return b"\x01\x02\x03"

        return Number(1)


class NotBytes(uuid.UUID):
    @property  # type: ignore[misc]
    def int(self):
        class Number(int):
            def to_bytes(self, *args, **kwargs):
                return "0" * 16

        return Number(1)


class Failing(uuid.UUID):
    @property  # type: ignore[misc]
    def int(self):
        raise ValueError("unreadable")


@pytest.mark.parametrize(
    "value",
    [
        "00010203-0405-0607-0809-0a0b0c0d0e0f",
        bytes(16),
        5,
        None,
        # Their `int` shadows the one that __init__ sets, so they are made without it.
        WrongLength.__new__(WrongLength),
        NotBytes.__new__(NotBytes),
        Failing.__new__(Failing),
    ],
)
def test_anything_else_does_not_convert(value):
    with pytest.raises(TypeError):
        testing.uuid_roundtrip(value)


def test_signatures_name_uuid():
    assert "uuid.UUID" in testing.uuid_roundtrip.__doc__
