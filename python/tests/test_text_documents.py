"""Edits, the records documents open from, and TextDocument."""

import pytest

from norvex import core
from norvex.core import (
    PartialTextDocumentData,
    PositionUtf8,
    PositionUtf16,
    PositionUtf32,
    RangeUtf8,
    RangeUtf16,
    RangeUtf32,
    TextDocument,
    TextDocumentData,
    TextDocumentEditUtf8,
    TextDocumentEditUtf16,
    Url,
)


def document(text, factory=TextDocument.create_st, version=0):
    return factory(Url("file:///doc.sysml"), "sysml", text, version)


def edit(text, start=None, end=None):
    if start is None:
        return TextDocumentEditUtf8(text)
    return TextDocumentEditUtf8(text, RangeUtf8(PositionUtf8(*start), PositionUtf8(*end)))


def test_edits():
    text = "new text"
    e = TextDocumentEditUtf8(text)
    assert e.text is text and e.range is None
    e.range = RangeUtf8(PositionUtf8(1, 2), PositionUtf8(3, 4))
    r = e.range
    r.start.line = 7
    assert e.range.start.line == 7  # the range refers into the edit
    e.range = None
    assert e.range is None
    assert TextDocumentEditUtf8.__cpp_name__ == "norvex::py::PyTextDocumentEdit<norvex::Utf8Tag>"
    for bad in (b"x", 1, None):
        with pytest.raises(TypeError):
            TextDocumentEditUtf8(bad)
    with pytest.raises(TypeError):
        TextDocumentEditUtf8("x", RangeUtf16(PositionUtf16(), PositionUtf16()))
    assert TextDocumentEditUtf16("x", RangeUtf16(PositionUtf16(), PositionUtf16())).range is not None


def test_data_records():
    data = TextDocumentData(Url("file:///a"), "kerml", "text")
    assert (str(data.url), data.language, data.content, data.version) == ("file:///a", "kerml", "text", 0)
    url = data.url
    url.set_path("/b")
    assert str(data.url) == "file:///b"  # the url refers into the record
    data.language, data.content, data.version = "sysml", "other", 2**64 - 1
    assert (data.language, data.content, data.version) == ("sysml", "other", 2**64 - 1)
    with pytest.raises(TypeError):
        TextDocumentData("file:///a", "kerml", "text")
    partial = PartialTextDocumentData(content="x", version=3)
    assert (partial.content, partial.version) == ("x", 3)
    with pytest.raises(TypeError):
        partial.version = -1


@pytest.mark.parametrize("factory", [TextDocument.create_st, TextDocument.create_mt])
def test_empty_documents(factory):
    with factory().lock() as doc:
        assert (str(doc.url), doc.language_id, doc.version, doc.text, doc.line_count) == ("", "plaintext", 0, "", 1)
    with pytest.raises(TypeError) as raised:
        TextDocument()
    assert "no constructor defined" in str(raised.value)


@pytest.mark.parametrize(
    ("text", "lines"), [("", 1), ("a\nb\r\nc\r", 4), ("a\rb", 2), ("\n\n", 3), ("x\r\n", 2)]
)
def test_line_count(text, lines):
    with document(text).lock() as doc:
        assert doc.line_count == lines


@pytest.mark.parametrize(
    ("text", "position", "offset"),
    [
        ("ab\r\ncd", PositionUtf8(0, 10), 2),
        ("ab\r\ncd", PositionUtf8(5, 0), 6),
        ("ab\r\ncd", PositionUtf8(1, 1), 5),
        ("\U0001F600x", PositionUtf16(0, 1), 0),
        ("\U0001F600x", PositionUtf16(0, 2), 4),
        ("\U0001F600x", PositionUtf32(0, 1), 4),
        ("\U0001F600x", PositionUtf32(0, 2), 5),
        ("\u00e9\u00e9", PositionUtf16(0, 1), 2),
    ],
)
def test_offsets(text, position, offset):
    with document(text).lock() as doc:
        assert doc.offset_at(position) == offset


@pytest.mark.parametrize(
    ("offset", "utf8", "utf16", "utf32"),
    [(3, (0, 3), (0, 3), (0, 3)), (4, (1, 0), (1, 0), (1, 0)), (100, (1, 5), (1, 3), (1, 2)), (5, (1, 1), (1, 1), (1, 1))],
)
def test_positions_at_offsets(offset, utf8, utf16, utf32):
    with document("ab\r\nc\U0001F600").lock() as doc:
        assert doc.utf8_position_at(offset) == PositionUtf8(*utf8)
        assert doc.utf16_position_at(offset) == PositionUtf16(*utf16)
        assert doc.utf32_position_at(offset) == PositionUtf32(*utf32)


def test_get_text():
    with document("ab\ncd").lock() as doc:
        assert doc.get_text(RangeUtf8(PositionUtf8(0, 1), PositionUtf8(1, 1))) == "b\nc"
        assert doc.get_text(RangeUtf8(PositionUtf8(1, 1), PositionUtf8(0, 1))) == ""
        assert doc.get_text(RangeUtf16(PositionUtf16(1, 0), PositionUtf16(9, 9))) == "cd"
        assert doc.get_text(RangeUtf32(PositionUtf32(0, 0), PositionUtf32(0, 1))) == "a"
    with document("\u00e9").lock() as doc:
        with pytest.raises(UnicodeDecodeError):
            doc.get_text(RangeUtf8(PositionUtf8(0, 0), PositionUtf8(0, 1)))


@pytest.mark.parametrize(
    ("edits", "version", "text", "new_version"),
    [
        ([], None, "hello world", 6),
        ([], 7, "hello world", 7),
        ([edit("bye")], None, "bye", 6),
        ([edit("J", (0, 0), (0, 1)), edit("!", (0, 11), (0, 11))], 9, "Jello world!", 9),
        ([edit("", (0, 5), (0, 0))], None, " world", 6),  # a reversed range is put in order
        ([edit("X", (5, 0), (9, 9))], None, "hello worldX", 6),
        ([edit("a\x00b", (0, 0), (0, 5))], None, "a\x00b world", 6),
    ],
)
def test_update(edits, version, text, new_version):
    with document("hello world", version=5).lock() as doc:
        assert doc.update(edits, version) is None
        assert (doc.text, doc.version) == (text, new_version)


def test_update_accepts_any_sequence_and_checks_it_first():
    with document("abc").lock() as doc:
        doc.update((edit("x", (0, 0), (0, 1)),))
        for bad in ([edit("y"), "z"], [TextDocumentEditUtf16("y")], "abc", 5, [edit("y"), edit("\ud800")]):
            with pytest.raises((TypeError, UnicodeEncodeError)):
                doc.update(bad)
        assert (doc.text, doc.version) == ("xbc", 1)
        with pytest.raises(TypeError):
            doc.update([], -1)


def test_a_document_outlives_its_holder():
    holder = document("kept")
    with holder.lock() as doc:
        pass
    url = doc.url
    del holder
    import gc

    gc.collect()
    assert doc.text == "kept" and str(url) == "file:///doc.sysml"


def test_byte_edits_can_leave_invalid_utf8():
    with document("\u00e9").lock() as doc:
        doc.update([edit("", (0, 1), (0, 2))])
        with pytest.raises(UnicodeDecodeError):
            doc.text
        assert doc.line_count == 1
