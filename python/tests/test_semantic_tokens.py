"""`core.ide.lsp` without documents: the protocol enumerations, the result records and their views, the
modifier set, the token records and the builder's ids, views and edit rules."""

import enum

import pytest

from norvex.core.ide.lsp import (
    AbsoluteSemanticToken,
    DeltaSemanticToken,
    PositionEncodingKind,
    SemanticTokenModifiers,
    SemanticTokenModifiersSet,
    SemanticTokens,
    SemanticTokensBuilder,
    SemanticTokensDelta,
    SemanticTokensEdit,
    SemanticTokenTypes,
)

TYPES = ["Namespace", "Type", "Class", "Enum", "Interface", "Struct", "TypeParameter", "Parameter", "Variable",
         "Property", "EnumMember", "Event", "Function", "Method", "Macro", "Keyword", "Modifier", "Comment",
         "String", "Number", "Regexp", "Operator", "Decorator"]
MODIFIERS = ["Declaration", "Definition", "Readonly", "Static", "Deprecated", "Abstract", "Async", "Modification",
             "Documentation", "DefaultLibrary"]


@pytest.mark.parametrize(
    ("cls", "base", "names"),
    [
        (PositionEncodingKind, enum.Enum, ["Utf8", "Utf16", "Utf32"]),
        (SemanticTokenTypes, enum.IntFlag, TYPES),
        (SemanticTokenModifiers, enum.IntFlag, MODIFIERS),
    ],
)
def test_enumerations_hold_the_legend_by_position(cls, base, names):
    assert issubclass(cls, base)
    # Flag rules hide members whose value is not one bit from iteration, so look each up by name and value.
    for value, name in enumerate(names):
        member = cls[name]
        assert member.value == value and cls(value) is member and member.__doc__ is None
        assert str(member) == repr(member)
    assert cls.__doc__.startswith("\n") and "for more details." in cls.__doc__


def test_enumeration_values_and_conversions():
    assert PositionEncodingKind.Utf16.value == 1 and str(PositionEncodingKind.Utf16) == "PositionEncodingKind.Utf16"
    with pytest.raises(TypeError):
        int(PositionEncodingKind.Utf16)  # type: ignore[call-overload]
    # The protocol's fourth encoding, for names a client sends that the server does not know, is no member.
    with pytest.raises(ValueError):
        PositionEncodingKind(3)
    assert SemanticTokenTypes.TypeParameter == 6 and int(SemanticTokenModifiers.DefaultLibrary) == 9
    assert str(SemanticTokenTypes.Keyword) == "15"
    # A flag enumeration keeps values without a member, such as a custom token type.
    assert SemanticTokenTypes(23).value == 23
    for cls in (SemanticTokenTypes, SemanticTokenModifiers):
        assert "iteration" in cls.__doc__ and "``nanobind`` does not permit" in cls.__doc__


def test_tokens_record_and_its_data_view():
    empty = SemanticTokens()
    assert empty.result_id is None and len(empty.data) == 0 and str(empty.data) == "[]" and not empty.data
    tokens = SemanticTokens(data=[1, 2, 3, 4, 5])
    view = tokens.data
    assert len(view) == 5 and str(view) == "[1, 2, 3, 4, 5]" and view[-1] == 5 and view[0] == 1
    assert view[::-1] == [5, 4, 3, 2, 1] and view[1:4:2] == [2, 4] and list(reversed(view)) == [5, 4, 3, 2, 1]
    with pytest.raises(IndexError, match="^Index 5 is out-of-bounds for container with size 5$"):
        view[5]
    assert view.at(5) is None and view.at(9, "x") == "x" and 3 in view and "3" not in view and view.count(2) == 1
    assert view.index(4) == 3
    with pytest.raises(ValueError, match="^7 is not in container$"):
        view.index(7)
    del tokens
    assert list(view) == [1, 2, 3, 4, 5]  # the view keeps its record alive
    record = SemanticTokens("9", [2**64 - 1])
    assert record.result_id == "9" and record.data[0] == 2**64 - 1
    record.result_id = "7"
    assert record.result_id == "7"
    record.result_id = None
    assert record.result_id is None
    # The conversion pass takes integer-like objects, flag members among them.
    assert SemanticTokens(data=[True, SemanticTokenTypes.Keyword]).data[:] == [1, 15]
    assert SemanticTokens.__cpp_name__ == "norvex::protocol::lsp::SemanticTokens"


@pytest.mark.parametrize(
    "call",
    [
        lambda: SemanticTokens(data=[-1]),
        lambda: SemanticTokens(data=[2**64]),
        lambda: SemanticTokens(data="12"),  # type: ignore[arg-type]
        lambda: SemanticTokens(data=[1.5]),  # type: ignore[list-item]
        lambda: SemanticTokens(result_id=5),  # type: ignore[arg-type]
        lambda: SemanticTokensEdit(-1, 0),
        lambda: SemanticTokensEdit(0, 2**64),
        lambda: SemanticTokensDelta(edits=[None]),  # type: ignore[list-item]
        lambda: SemanticTokensDelta(edits=[SemanticTokens()]),  # type: ignore[list-item]
    ],
)
def test_record_arguments_that_do_not_convert(call):
    with pytest.raises(TypeError):
        call()


def test_read_only_views():
    with pytest.raises(AttributeError):
        SemanticTokens().data = [1]  # type: ignore[misc]
    with pytest.raises(AttributeError):
        SemanticTokensDelta().edits = []  # type: ignore[misc]


def test_edits_are_copies():
    assert SemanticTokensEdit(1, 2).data is None
    assert len(SemanticTokensEdit(1, 2, []).data) == 0
    edit = SemanticTokensEdit(start=3, delete_count=4, data=[7, 8])
    delta = SemanticTokensDelta("r", [edit])
    edit.start = 99
    stored = delta.edits[0]
    assert (stored.start, stored.delete_count, list(stored.data)) == (3, 4, [7, 8])
    stored.start = 50
    assert delta.edits[0].start == 3
    assert delta.edits.count(stored) == 0 and stored not in delta.edits
    snapshot = edit.data
    edit.delete_count = 0
    assert list(snapshot) == [7, 8]
    assert SemanticTokensDelta().result_id is None and len(SemanticTokensDelta().edits) == 0


def test_modifier_set_bits():
    s = SemanticTokenModifiersSet()
    assert str(s) == "0b0" and int(s) == 0 and len(s) == 64 and SemanticTokenModifiersSet.__len__() == 64
    s[SemanticTokenModifiers.Readonly] = True
    s[0] = True
    assert str(s) == "0b101" and int(s) == 5
    assert s[SemanticTokenModifiers.Readonly] and s[0] and not s[1] and not s[64] and not s[200]
    s[0] = False
    assert int(s) == 4
    s[63] = True
    assert s[63]
    for convert in (int, str):
        with pytest.raises(OverflowError, match="^bitset overflow$"):
            convert(s)
    with pytest.raises(OverflowError, match="^bitset overflow$"):
        int(SemanticTokenModifiersSet(2**40))
    with pytest.raises(IndexError, match="^Index 64 is out-of-bounds for container with size 64$"):
        s[64] = True
    assert SemanticTokenModifiersSet(5) == SemanticTokenModifiersSet(5) and SemanticTokenModifiersSet(5) != s
    assert SemanticTokenModifiersSet(5) != 5
    assert SemanticTokenModifiersSet.__cpp_name__ == "norvex::ide::SemanticTokenModifiersSet"


@pytest.mark.parametrize(
    "call",
    [
        lambda s: s.__getitem__(256),
        lambda s: s.__getitem__(-1),
        lambda s: s.__setitem__(256, True),
        lambda s: s.__setitem__(-1, True),
        lambda s: s.__setitem__(0, 1),
        lambda s: SemanticTokenModifiersSet(-1),
        lambda s: SemanticTokenModifiersSet(2**64),
    ],
)
def test_modifier_set_arguments_that_do_not_convert(call):
    s = SemanticTokenModifiersSet(1)
    with pytest.raises(TypeError):
        call(s)
    assert int(s) == 1


@pytest.mark.parametrize("cls", [AbsoluteSemanticToken, DeltaSemanticToken])
def test_token_records(cls):
    a = cls(1, 2, 3, 4, SemanticTokenModifiersSet(1))
    assert a == cls(1, 2, 3, 4, SemanticTokenModifiersSet(1)) and not (a != cls(1, 2, 3, 4, SemanticTokenModifiersSet(1)))
    assert a != cls(1, 2, 3, 5, SemanticTokenModifiersSet(1)) and a != 1 and not (a == 1)
    first, second = ("line", "character") if cls is AbsoluteSemanticToken else ("delta_line", "delta_character")
    assert str(a).splitlines()[0].startswith(cls.__name__)
    for field, value in [(first, 1), (second, 2), ("length", 3), ("type", 4), ("modifiers", 1)]:
        assert f".{field} = {value}" in str(a)
    # The set a token hands out is its own: a bit set through it reaches the token, which it keeps alive.
    modifiers = a.modifiers
    del a
    token = cls(0, 0, 1, 0, SemanticTokenModifiersSet())
    live = token.modifiers
    live[3] = True
    assert int(token.modifiers) == 8
    assigned = SemanticTokenModifiersSet(2)
    token.modifiers = assigned
    assigned[5] = True
    assert int(token.modifiers) == 2 and int(modifiers) == 1
    token.modifiers[40] = True
    with pytest.raises(OverflowError, match="^bitset overflow$"):
        str(token)
    with pytest.raises(TypeError):
        cls(-1, 0, 0, 0, SemanticTokenModifiersSet())
    with pytest.raises(TypeError):
        cls(2**64, 0, 0, 0, SemanticTokenModifiersSet())
    with pytest.raises(TypeError):
        cls(0, 0, 0, 0, 5)
    assert cls.__cpp_name__ == f"norvex::ide::{cls.__name__}"


def token(line, character, length=1):
    return AbsoluteSemanticToken(line, character, length, 0, SemanticTokenModifiersSet())


def test_builder_ids_and_edit_rules():
    b = SemanticTokensBuilder()
    built = b.build()
    assert isinstance(built, SemanticTokens) and len(built.data) == 0 and built.result_id == str(b.id)
    assert not b.can_build_edits and isinstance(b.build_edits(), SemanticTokens)

    b.previous_result(b.id)
    delta = b.build_edits()
    assert isinstance(delta, SemanticTokensDelta) and len(delta.edits) == 0 and b.can_build_edits
    b.build_edits()
    assert b.can_build_edits
    b.build()
    assert not b.can_build_edits

    b.append(token(0, 0))
    b.previous_result(b.id)
    assert b.can_build_edits and len(b.previous_tokens) == 1 and len(b.absolute_tokens) == 0
    b.append(token(1, 0))
    before = b.id
    b.previous_result(b.id + 1)
    assert b.id != before and len(b.absolute_tokens) == 0 and b.can_build_edits and len(b.previous_tokens) == 1
    assert SemanticTokensBuilder.__cpp_name__ == "norvex::ide::SemanticTokensBuilder"


@pytest.mark.parametrize(
    ("text", "matches"),
    [("{id}", True), ("{id}abc", True), ("", False), ("+{id}", False), ("9" * 20, False), ("x", False)],
)
def test_builder_reads_id_texts(text, matches):
    b = SemanticTokensBuilder()
    b.append(token(0, 0))
    b.previous_result(text.format(id=b.id))
    assert b.can_build_edits is matches and len(b.previous_tokens) == (1 if matches else 0)


def test_builder_id_errors():
    b = SemanticTokensBuilder()
    for bad in (-1, 2**64, None, 1.0):
        with pytest.raises(TypeError):
            b.previous_result(bad)
    with pytest.raises(TypeError):
        b.append(DeltaSemanticToken(0, 0, 1, 0, SemanticTokenModifiersSet()))


def test_builder_views_follow_the_builder():
    b = SemanticTokensBuilder()
    absolute = b.absolute_tokens
    b.append(token(0, 4, 2))
    b.append(token(2, 1, 3))
    assert len(absolute) == 2 and absolute[1] == token(2, 1, 3)
    assert list(reversed(absolute)) == [token(2, 1, 3), token(0, 4, 2)]
    assert absolute.count(token(0, 4, 2)) == 1 and absolute.index(token(2, 1, 3)) == 1 and 5 not in absolute
    assert str(absolute) == ("[{ .line = 0, .character = 4, .length = 2, .type = 0, .modifiers = 0, }, "
                             "{ .line = 2, .character = 1, .length = 3, .type = 0, .modifiers = 0, }]")
    copy = absolute[0]
    copy.line = 9
    assert absolute[0].line == 0
    delta = b.delta_tokens
    assert [(t.delta_line, t.delta_character) for t in delta] == [(0, 4), (2, 1)]
    del b
    assert len(delta) == 2  # the view keeps the builder alive


def test_out_of_order_tokens_are_sorted_on_build():
    b = SemanticTokensBuilder()
    for line in (3, 1, 2):
        b.append(token(line, 0))
    data = b.build().data
    assert list(data) == [1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0]
    assert sorted(t.line for t in b.absolute_tokens) == [1, 2, 3]
