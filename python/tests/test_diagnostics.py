"""Document and library identifiers, diagnostics and their text forms."""

import operator
import subprocess
import sys

import pytest

from norvex.core import (
    CodeDescription,
    Diagnostic,
    DiagnosticContext,
    DiagnosticFormatOptions,
    DiagnosticRelatedInformation,
    DiagnosticSeverity,
    Document,
    DocumentID,
    DocumentOptions,
    Executor,
    IOSchedule,
    DocumentSegment,
    LibraryID,
    ModelLanguage,
    PipelineOptions,
    PositionUtf8,
    RangeUtf8,
    TextDocument,
    TextDocuments,
    TreeDrawing,
    Url,
    format_diagnostics,
    make_pipeline,
)


def segment(line=0, col=0, end_line=None, end_col=None, offset=0, end=0):
    return DocumentSegment(
        RangeUtf8(PositionUtf8(line, col), PositionUtf8(end_line if end_line is not None else line,
                                                        end_col if end_col is not None else col)),
        offset,
        end,
    )


def test_reserved_ids_in_a_fresh_process():
    code = (
        "from norvex.core import DocumentID, LibraryID\n"
        "print(DocumentID.reserve_new(), DocumentID.reserve_new(), LibraryID.reserve_new())"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out.split() == ["Document#0", "Document#1", "Library#0"]


@pytest.mark.parametrize("cls,prefix", [(DocumentID, "Document#"), (LibraryID, "Library#")])
def test_id_values(cls, prefix):
    top = cls(4294967295)
    assert int(top) == 4294967295 and operator.index(top) == 4294967295 and hex(cls(255)) == "0xff"
    assert str(cls(7)) == prefix + "7" and repr(cls(7)) != str(cls(7))
    assert hash(cls(5)) == 5 and {cls(7): 1}[cls(7)] == 1
    assert cls(3) == cls(3) and cls(2) < cls(3) and cls(3) >= cls(3) and cls(3) != cls(4)
    assert cls(3) != 3
    for bad in (4294967296, -1, 1.0):
        with pytest.raises(TypeError):
            cls(bad)
    with pytest.raises(TypeError):
        cls(3) < 4
    first, second = cls.reserve_new(), cls.reserve_new()
    assert int(second) > int(first)


def test_ids_never_mix():
    assert DocumentID(3) != LibraryID(3)
    with pytest.raises(TypeError):
        DocumentID(3) < LibraryID(4)


def test_segments():
    empty = DocumentSegment()
    assert (empty.range.start.line, empty.range.start.character, empty.range.end.line, empty.range.end.character,
            empty.offset, empty.end) == (0,) * 6
    assert empty == DocumentSegment(RangeUtf8(PositionUtf8(), PositionUtf8()), 0, 0)
    s = segment(1, 2, 1, 5, 10, 13)
    s.range.start.line = 4  # the range refers into the segment
    assert s.range.start.line == 4
    r = RangeUtf8(PositionUtf8(7, 0), PositionUtf8(7, 1))
    s.range = r
    r.start.line = 9  # assigning copied it
    assert s.range.start.line == 7
    assert s != empty and (s == 1) is False
    with pytest.raises(TypeError):
        DocumentSegment(offset=-1)


def test_related_information_and_code_descriptions():
    info = DiagnosticRelatedInformation(Url("file:///a.sysml"), segment(), "here", 255)
    assert info.depth == 255 and info.message == "here" and str(info.uri) == "file:///a.sysml"
    with pytest.raises(TypeError):
        DiagnosticRelatedInformation(Url("file:///a.sysml"), segment(), "here", 256)
    assert info == DiagnosticRelatedInformation(Url("file:///a.sysml"), segment(), "here", 255)
    assert info != DiagnosticRelatedInformation(Url("file:///a.sysml"), segment(), "here", 254)
    d = CodeDescription("https://example.org/a")
    assert d == CodeDescription("https://example.org/a") and d != CodeDescription("b")
    d.href = "b"
    assert d.href == "b"


def test_diagnostic_fields():
    d = Diagnostic(segment(), "code-a", "text")
    assert d.severity == DiagnosticSeverity.Error and DiagnosticSeverity.Warning == 2
    assert [m.name for m in DiagnosticSeverity] == ["Error", "Warning", "Information", "Hint"]
    assert not d.is_unnecessary and not d.is_deprecated and d.code_description is None and d.source is None
    d.is_deprecated = True
    assert d.is_deprecated and not d.is_unnecessary
    with pytest.raises(TypeError):
        d.is_unnecessary = 1
    d.code_description = None
    assert d.code_description is None
    d.code_description = CodeDescription("x")
    d.code_description.href = "y"  # a copy: the diagnostic keeps its own
    assert d.code_description.href == "x"
    d.source = ""
    assert d.source == "" and d.source is not None
    d.source = None
    assert d.source is None
    d.code = "code-b"
    assert d.code == "code-b"
    d.severity = DiagnosticSeverity.Hint
    assert d.severity is DiagnosticSeverity.Hint


def test_related_information_view():
    d = Diagnostic(segment(), "c", "m")
    info = DiagnosticRelatedInformation(Url("file:///b.sysml"), segment(2, 1), "first", 0)
    d.append_related_information(info)
    assert info.message == "" and str(info.uri) == "" and info.segment == segment(2, 1)
    view = d.related_information
    assert len(view) == 1 and view[-1].message == "first"
    d.append_related_information(DiagnosticRelatedInformation(Url("file:///c.sysml"), segment(), "second", 1))
    assert len(view) == 2 and [i.message for i in view] == ["first", "second"]
    copy = view[0]
    copy.message = "changed"
    assert d.related_information[0].message == "first"  # items are copies
    assert view.count(d.related_information[1]) == 1 and view.index(d.related_information[1]) == 1


def test_diagnostic_equality():
    def make(*messages):
        d = Diagnostic(segment(1, 1), "c", "m", DiagnosticSeverity.Warning)
        for m in messages:
            d.append_related_information(DiagnosticRelatedInformation(Url("file:///x"), segment(), m))
        return d

    assert make("a", "b") == make("a", "b")
    assert make("a", "b") != make("b", "a")
    assert make() != Diagnostic(segment(1, 1), "c", "m", DiagnosticSeverity.Error)
    assert (make() == "x") is False


def test_native_diagnostic_equals_python_copy():
    # Parser codes are held as static texts natively; a diagnostic built in Python interns its code.
    _, diagnostics = Document.parse_string_st("package P {", ModelLanguage.SysML)
    native = diagnostics[0]
    rebuilt = Diagnostic(native.segment, native.code, native.message, native.severity)
    assert native.code == "parsing-error"
    assert rebuilt == native


@pytest.mark.parametrize(
    "line,col,severity,code,expected",
    [
        (0, 4, DiagnosticSeverity.Error, "reference-error", "<source>:1:5: error (reference-error): M"),
        (0, 0, DiagnosticSeverity.Hint, "", "<source>:1:1: hint: M"),
        (2, 0, DiagnosticSeverity.Warning, "w", "<source>:3:1: warning (w): M"),
        (0, 0, DiagnosticSeverity.Information, "i", "<source>:1:1: information (i): M"),
    ],
)
def test_diagnostic_str(line, col, severity, code, expected):
    assert str(Diagnostic(segment(line, col), code, "M", severity)) == expected


SOURCE = "package P {\n    part x : Missing;\n}\n"


def reference_error(related=()):
    d = Diagnostic(segment(1, 13, 1, 20, 25, 32), "reference-error", "Missing not found")
    for depth, message in related:
        d.append_related_information(
            DiagnosticRelatedInformation(Url("file:///lib.sysml"), segment(0, 0, 0, 7, 0, 7), message, depth))
    return d


def test_format_defaults_and_snippets():
    assert format_diagnostics([]) == ""
    assert format_diagnostics([], DiagnosticContext(SOURCE, "a.sysml"), DiagnosticFormatOptions(colours=True)) == ""
    plain = format_diagnostics([reference_error()])
    assert plain == "<source>:2:14: error (reference-error): Missing not found\n"
    text = format_diagnostics((reference_error(),), DiagnosticContext(SOURCE, "a.sysml"))
    lines = text.splitlines()
    assert lines[0] == "a.sysml:2:14: error (reference-error): Missing not found"
    assert "part x : Missing;" in lines[1] and lines[1].split("|")[0].strip() == "2"
    assert lines[2].endswith("^^^^^^^") and lines[2].count("^") == 7
    tilde = format_diagnostics([reference_error()], DiagnosticContext(SOURCE, "a.sysml"),
                               DiagnosticFormatOptions(underline="~"))
    assert "~~~~~~~" in tilde and "^" not in tilde


def test_format_argument_errors():
    with pytest.raises(TypeError):
        format_diagnostics([reference_error(), 5])
    with pytest.raises(TypeError):
        format_diagnostics("not diagnostics")
    for bad in ("", "ab", "é"):
        with pytest.raises(TypeError):
            DiagnosticFormatOptions(underline=bad)
        with pytest.raises(TypeError):
            DiagnosticFormatOptions().underline = bad
    with pytest.raises(TypeError):
        DiagnosticFormatOptions(colours=1)
    with pytest.raises(TypeError):
        DiagnosticContext(source=b"bytes")
    with pytest.raises(TypeError):
        DiagnosticContext(related_sources=5)


def test_format_indent_limits():
    with pytest.raises(IndexError, match="invalid bitset position"):
        format_diagnostics([reference_error()], options=DiagnosticFormatOptions(indent=33))
    assert format_diagnostics([reference_error()], options=DiagnosticFormatOptions(indent=32)).startswith(" " * 128)
    with pytest.raises(IndexError):
        format_diagnostics([reference_error([(0, "note")])], options=DiagnosticFormatOptions(indent=31))


def test_format_related_sources():
    related = reference_error([(0, "declared here"), (1, "because")])
    calls = []

    def sources(url):
        calls.append(str(url))
        return "package Lib;\n"

    text = format_diagnostics([related], DiagnosticContext(SOURCE, "a.sysml", sources),
                              DiagnosticFormatOptions(draw_tree=TreeDrawing.Unicode))
    assert calls == ["file:///lib.sysml", "file:///lib.sysml"]
    assert "note: declared here" in text and "package Lib;" in text
    assert ("\u251c" in text or "\u2514" in text) and "\x1b[" not in text
    coloured = format_diagnostics([related], DiagnosticContext(SOURCE, "a.sysml", sources),
                                  DiagnosticFormatOptions(draw_tree=TreeDrawing.Unicode, colours=True))
    assert "\x1b[" in coloured and "\u2514" in coloured
    plain = format_diagnostics([related], DiagnosticContext(SOURCE, "a.sysml", lambda url: ""))
    assert "package Lib" not in plain and "\u2514" not in plain and "\x1b[" not in plain
    with pytest.raises(RuntimeError, match="bad cast"):
        format_diagnostics([related], DiagnosticContext(SOURCE, "a.sysml", lambda url: None))

    def raises(url):
        raise KeyError("no such document")

    with pytest.raises(KeyError):
        format_diagnostics([related], DiagnosticContext(SOURCE, "a.sysml", raises))
    flat = format_diagnostics([related], DiagnosticContext(SOURCE, "a.sysml"),
                              DiagnosticFormatOptions(tab_size=0, draw_tree=TreeDrawing.Ascii))
    assert all(not line.startswith((" ", "|", "+", "\\")) for line in flat.splitlines() if "note:" in line)


def test_format_related_sources_from_documents():
    registry = TextDocuments.create_mt()
    registry.open(Url("file:///lib.sysml"), "sysml", "package FromRegistry;\n", 1)
    related = reference_error([(0, "declared here")])
    text = format_diagnostics([related], DiagnosticContext(SOURCE, "a.sysml", registry))
    assert "package FromRegistry;" in text
    handle = TextDocument.create_mt(Url("file:///lib.sysml"), "sysml", "package FromHandle;\n")
    text = format_diagnostics([related], DiagnosticContext(SOURCE, "a.sysml", lambda url: handle))
    assert "package FromHandle;" in text
    context = DiagnosticContext(related_sources=registry)
    assert isinstance(context.related_sources, TextDocuments)
    context.related_sources = None
    assert context.related_sources is None


def test_context_strings_and_cycles():
    import gc

    def contexts():
        return sum(type(o) is DiagnosticContext for o in gc.get_objects())

    before = contexts()
    text = "some text"
    context = DiagnosticContext(text, "name")
    assert context.source is text and context.filename == "name"
    context.related_sources = lambda url, c=context: c.source  # refers to the context
    assert context.related_sources("file:///x") is text
    del context
    gc.collect()
    assert contexts() == before


def test_segments_from_syntax_nodes():
    import _norvex_testing as testing

    fixture = testing.CstFixture("sysml")
    fixture.parse("package P {\n  part def A;\n}")
    node = next(n for n in fixture.nodes() if n.start_byte == 14 and n.is_named)
    whole = DocumentSegment.from_cst(node)
    assert (whole.offset, whole.end) == (node.start_byte, node.end_byte)
    assert (whole.range.start.line, whole.range.start.character) == (1, 2)
    start, end = DocumentSegment.from_cst_start(node), DocumentSegment.from_cst_end(node)
    assert (start.offset, start.end) == (14, 14) and start.range.start == start.range.end == whole.range.start
    assert (end.offset, end.end) == (node.end_byte, node.end_byte) and end.range.start == whole.range.end


def test_diagnostics_of_a_text_with_foreign_bytes_stay_text(tmp_path):
    # A file in Latin-1 rather than UTF-8: the bytes the messages quote are escaped.
    path = tmp_path / "latin1.sysml"
    path.write_bytes(b"part \xe9t\xe9;")
    _, (text,) = Executor(1).run(IOSchedule.make_empty_schedule(True).add_file(path, "sysml"))
    handle = Document.create_mt(DocumentOptions(Url(path.as_uri()), "sysml"))
    with handle.lock() as document:
        document.text_document = text
    result = Executor(1).run(make_pipeline(PipelineOptions()).schedule([handle]))
    found = list(result.diagnostics[0].parser) + list(result.diagnostics[0].sema)
    assert found and any("\\xe9" in d.message for d in found)
    assert all(str(d).endswith(d.message) for d in found)
    assert "\\xe9" in format_diagnostics(found, DiagnosticContext(filename=str(path)))
