"""The TextDocuments registry."""

import subprocess
import sys
import textwrap

import pytest

from norvex import core
from norvex.core import (
    PartialTextDocumentData,
    PositionUtf8,
    RangeUtf8,
    TextDocumentData,
    TextDocumentEditUtf8,
    TextDocuments,
    TextDocumentSaveReason,
    Url,
)

import _norvex_testing as testing

A = Url("file:///a.sysml")
B = Url("file:///b.sysml")


@pytest.fixture(params=[TextDocuments.create_st, TextDocuments.create_mt], ids=["st", "mt"])
def registry(request):
    return request.param()


def text_of(holder):
    with holder.lock() as doc:
        return doc.text


def document_of(holder):
    with holder.lock() as doc:
        return doc


def version_of(holder):
    with holder.lock() as doc:
        return doc.version


def urls(registry):
    seen = []
    registry.visit_urls(lambda url: seen.append(str(url)))
    return sorted(seen)


def test_a_fresh_registry_is_empty(registry):
    calls = []
    registry.visit_documents(calls.append)
    registry.visit_urls(calls.append)
    registry.visit(lambda url, doc: calls.append(url))
    assert calls == []
    with pytest.raises(KeyError) as raised:
        registry[A]
    assert raised.value.args == ("Invalid key 'file:///a.sysml'",)
    with pytest.raises(TypeError):
        registry["file:///a.sysml"]
    for cls in (TextDocuments, core.TextEdit):
        with pytest.raises(TypeError):
            cls()


def test_open_replaces_and_earlier_holders_keep_the_old_text(registry):
    first = registry.open(A, "sysml", "one", 1)
    second = registry.open(TextDocumentData(A, "sysml", "two", 2))
    assert (text_of(first), text_of(second), text_of(registry[A])) == ("one", "two", "two")
    assert document_of(registry[A]) is document_of(second)
    assert urls(registry) == ["file:///a.sysml"]


def test_urls_that_normalise_alike_are_one_entry(registry):
    registry.open(Url("file:///a%62.sysml"), "sysml", "x")
    assert text_of(registry[Url("FILE:///ab.sysml")]) == "x"


def test_find_or_open(registry):
    calls = []

    def data():
        calls.append(1)
        return PartialTextDocumentData(f"text {len(calls)}", len(calls))

    holder, opened = registry.find_or_open(A, "sysml", data)
    assert opened and calls == [1] and (text_of(holder), version_of(holder)) == ("text 1", 1)
    again, opened = registry.find_or_open(A, "sysml", data)
    assert not opened and calls == [1]
    assert document_of(again) is document_of(holder)
    other, opened = registry.find_or_open(A, "kerml", data)
    assert opened and calls == [1, 1] and text_of(registry[A]) == "text 2"
    with registry[A].lock() as doc:
        assert doc.language_id == "kerml"


def test_find_or_open_failures_leave_the_registry_unchanged(registry):
    registry.open(A, "sysml", "kept")
    with pytest.raises(RuntimeError) as raised:
        registry.find_or_open(A, "kerml", lambda: "not a record")
    assert str(raised.value) == "bad cast"

    def failing():
        raise KeyError("from data")

    with pytest.raises(KeyError):
        registry.find_or_open(B, "kerml", failing)
    assert text_of(registry[A]) == "kept" and urls(registry) == ["file:///a.sysml"]
    for bad in (None, 5):
        with pytest.raises(TypeError):
            registry.find_or_open(A, "kerml", bad)


def test_close(registry):
    registry.open(A, "sysml", "x")
    closed = registry.close(A)
    assert text_of(closed) == "x" and registry.close(A) is None
    with pytest.raises(KeyError):
        registry[A]


def test_move(registry):
    assert registry.move(A, B) is None
    old = registry.open(A, "sysml", "line one\nline two", 4)
    moved = registry.move(A, B)
    with old.lock() as doc:
        assert (doc.text, doc.line_count) == ("", 1)
    with moved.lock() as doc:
        assert (doc.text, doc.version, doc.language_id, str(doc.url)) == ("line one\nline two", 4, "sysml", "file:///b.sysml")
    with pytest.raises(KeyError):
        registry[A]
    assert urls(registry) == ["file:///b.sysml"]


def test_change_content(registry):
    holder = registry.open(A, "sysml", "hello", 3)
    registry.change_content(A, [])
    assert version_of(holder) == 3
    with holder.lock() as doc:
        doc.update([])
    assert version_of(holder) == 4
    registry.change_content(A, [TextDocumentEditUtf8("J\x00", RangeUtf8(PositionUtf8(0, 0), PositionUtf8(0, 1)))])
    assert (text_of(holder), version_of(holder)) == ("J\x00ello", 5)
    registry.change_content(A, (TextDocumentEditUtf8("x"),), version=9)
    assert (text_of(holder), version_of(holder)) == ("x", 9)
    registry.change_content(B, [TextDocumentEditUtf8("y")])  # an absent URL is left alone
    for bad in ([core.TextDocumentEditUtf16("y")], ["y"], [TextDocumentEditUtf8("\ud800")]):
        with pytest.raises((TypeError, UnicodeEncodeError)):
            registry.change_content(A, bad)
    with pytest.raises(TypeError):
        registry.change_content(A, [TextDocumentEditUtf8("y")], -1)
    assert text_of(holder) == "x"


def test_saves(registry):
    assert registry.will_save(A, TextDocumentSaveReason.Manual) is None
    assert registry.save(A) is None
    registry.open(A, "sysml", "x")
    assert registry.will_save(A, 2) is None and registry.save(A) is None
    assert registry.will_save_wait_until(A, TextDocumentSaveReason.FocusOut) == []
    with pytest.raises(TypeError):
        registry.will_save(A, 7)
    with pytest.raises(TypeError):
        registry.will_save(A, "Manual")
    assert [(m.name, m.value) for m in TextDocumentSaveReason] == [("Manual", 1), ("AfterDelay", 2), ("FocusOut", 3)]


def test_edits_from_a_native_handler():
    registry = TextDocuments.create_st()
    testing.install_save_handler(registry)
    assert registry.will_save_wait_until(A, TextDocumentSaveReason.Manual) == []
    registry.open(A, "sysml", "x")
    (edit,) = registry.will_save_wait_until(A, TextDocumentSaveReason.Manual)
    assert edit.new_text == "M" and edit.range == RangeUtf8(PositionUtf8(0, 0), PositionUtf8(0, 1))
    r = edit.range
    r.start.line = 5
    assert edit.range.start.line == 0  # a copy until it is assigned back
    edit.range = r
    edit.new_text = "N"
    assert (edit.range.start.line, edit.new_text) == (5, "N")


def test_visits(registry):
    for url in (A, B):
        registry.open(url, "sysml", str(url))
    documents = []
    registry.visit_documents(lambda holder: documents.append(text_of(holder)))
    pairs = []
    registry.visit(lambda url, holder: pairs.append((str(url), text_of(holder))))
    assert sorted(documents) == urls(registry) == ["file:///a.sysml", "file:///b.sysml"]
    assert sorted(pairs) == [(u, u) for u in documents]

    def failing(url):
        raise ValueError(str(url))

    with pytest.raises(ValueError):
        registry.visit_urls(failing)
    for bad in (None, 1):
        with pytest.raises(TypeError):
            registry.visit_urls(bad)


def test_change_content_and_move_refuse_a_document_whose_lock_this_thread_holds():
    registry = TextDocuments.create_mt()
    holder = registry.open(A, "sysml", "x")
    with holder.lock():
        with pytest.raises(RuntimeError):
            registry.change_content(A, [TextDocumentEditUtf8("y")])
        with pytest.raises(RuntimeError):
            registry.move(A, B)
    assert text_of(registry[A]) == "x"
    # A single-threaded document's no-op lock never waits, so both work inside the block.
    st = TextDocuments.create_st()
    st_holder = st.open(A, "sysml", "x")
    with st_holder.lock():
        st.change_content(A, [TextDocumentEditUtf8("y")])
        assert text_of(st.move(A, B)) == "y"


# Each of these would hang the interpreter for good if it regressed, so they run in a child process
# with a deadline.
REENTRANT = textwrap.dedent(
    """
    import threading, time
    from norvex.core import *
    for make in (TextDocuments.create_st, TextDocuments.create_mt):
        registry = make()
        a, b = Url("file:///a.sysml"), Url("file:///b.sysml")
        registry.open(a, "sysml", "a")
        registry.visit_urls(lambda url: registry.close(url))
        assert registry.move(a, b) is None
        registry.open(a, "sysml", "a")
        registry.visit(lambda url, holder: registry.open(b, "sysml", "b"))
        registry.visit_documents(lambda holder: registry.find_or_open(a, "kerml", lambda: PartialTextDocumentData("k")))
        def data():
            registry.close(b)
            return PartialTextDocumentData(str(len([registry[a]])))
        holder, opened = registry.find_or_open(a, "sysml2", data)
        assert opened
        with holder.lock() as doc:
            assert doc.text == "1"
    # Another thread holds the document's lock in a with block that needs the interpreter lock to end.
    registry = TextDocuments.create_mt()
    holder = registry.open(Url("file:///c.sysml"), "sysml", "c")
    entered = threading.Event()
    events = []
    def hold():
        with holder.lock():
            entered.set()
            time.sleep(0.1)
            events.append("left")
    thread = threading.Thread(target=hold)
    thread.start()
    entered.wait()
    registry.change_content(Url("file:///c.sysml"), [TextDocumentEditUtf8("new")])
    events.append("changed")
    thread.join()
    assert events == ["left", "changed"], events
    print("done")
    """
)


def test_callables_may_use_the_registry_and_other_threads_run_while_it_waits():
    result = subprocess.run([sys.executable, "-c", REENTRANT], capture_output=True, text=True, timeout=60)
    assert (result.returncode, result.stdout, result.stderr) == (0, "done\n", "")
