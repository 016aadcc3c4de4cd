"""Highlighting documents from Python through `core.ide.lsp`: the three functions, their argument checks,
their results, an edit followed by a delta on a library-backed model, and highlighting while other threads
rebuild the document."""

import pytest

from norvex.core import (
    BuildState,
    Document,
    DocumentOptions,
    Executor,
    ModelLanguage,
    PipelineOptions,
    PositionUtf8,
    RangeUtf8,
    ScheduleOptions,
    TextDocumentEditUtf8,
    Url,
    ValidationTiming,
    make_pipeline,
)
from norvex.core.ide.lsp import (
    AbsoluteSemanticToken,
    PositionEncodingKind,
    SemanticTokenModifiersSet,
    SemanticTokensBuilder,
    SemanticTokensDelta,
    SemanticTokenTypes,
    build_delta_semantic_tokens,
    build_full_semantic_tokens,
    build_range_semantic_tokens,
)

from shared_library import DATA, library_documents

SOURCE = "package P {\n  part def A;\n  part 'é' : A;\n  part b : A;\n}\n"
KERML = "package K {\n  classifier C;\n}\n"


def parsed(text=SOURCE, language=ModelLanguage.SysML, mt=False):
    handle, diagnostics = (Document.parse_string_mt if mt else Document.parse_string_st)(text, language)
    assert diagnostics == []
    with handle.lock() as document:
        return handle, document


def positions(builder):
    return [(t.line, t.character, t.length) for t in builder.absolute_tokens]


def test_full_tokens_in_each_encoding():
    _, document = parsed()
    by_encoding = {}
    for encoding in PositionEncodingKind:
        builder = build_full_semantic_tokens(document, encoding)
        assert isinstance(builder, SemanticTokensBuilder)
        by_encoding[encoding] = positions(builder)
    # The quoted name on line 2 is 4 bytes, 3 UTF-16 units and 3 code points long.
    quoted = {encoding: [p for p in found if p[0] == 2 and p[1] == 7] for encoding, found in by_encoding.items()}
    assert quoted == {PositionEncodingKind.Utf8: [(2, 7, 4)], PositionEncodingKind.Utf16: [(2, 7, 3)],
                      PositionEncodingKind.Utf32: [(2, 7, 3)]}
    keywords = [t for t in build_full_semantic_tokens(document).absolute_tokens
                if t.type == SemanticTokenTypes.Keyword.value]
    assert [(t.line, t.character) for t in keywords][:3] == [(0, 0), (1, 2), (1, 7)]
    _, kerml = parsed(KERML, ModelLanguage.KerML)
    assert positions(build_full_semantic_tokens(kerml))[:2] == [(0, 0, 7), (0, 8, 1)]


def test_given_builder_is_reset_and_returned():
    _, document = parsed()
    builder = SemanticTokensBuilder()
    builder.append(AbsoluteSemanticToken(40, 0, 1, 0, SemanticTokenModifiersSet()))
    before = builder.id
    assert build_full_semantic_tokens(document, builder=builder) is builder
    assert builder.id != before and (40, 0, 1) not in positions(builder)
    full = positions(builder)

    result_id = builder.build().result_id
    assert build_delta_semantic_tokens(document, result_id, builder=builder) is builder
    delta = builder.build_edits()
    assert isinstance(delta, SemanticTokensDelta) and len(delta.edits) == 0 and positions(builder) == full
    assert build_delta_semantic_tokens(document, int(builder.id) + 1, builder=builder) is builder
    assert isinstance(builder.build_edits(), SemanticTokensDelta)  # the flag stays from the earlier match

    # The range of line 3 gives at least that line's tokens, whole.
    line_3 = RangeUtf8(PositionUtf8(3, 0), PositionUtf8(3, 12))
    ranged = build_range_semantic_tokens(document, line_3)
    assert ranged is not None and [p for p in full if p[0] == 3] == [p for p in positions(ranged) if p[0] == 3]


def test_delta_with_an_id_text_that_does_not_read_leaves_the_builder():
    _, document = parsed()
    builder = build_full_semantic_tokens(document)
    assert builder is not None
    before = (builder.id, positions(builder), builder.can_build_edits)
    for text in ("abc", "", "+1"):
        assert build_delta_semantic_tokens(document, text, builder=builder) is None
    assert (builder.id, positions(builder), builder.can_build_edits) == before


def test_documents_without_a_syntax_tree_give_none():
    handle = Document.create_st(DocumentOptions(Url("file:///empty.sysml"), "sysml"))
    with handle.lock() as document:
        builder = SemanticTokensBuilder()
        builder.append(AbsoluteSemanticToken(0, 0, 1, 0, SemanticTokenModifiersSet()))
        before = (builder.id, positions(builder))
        whole = RangeUtf8(PositionUtf8(0, 0), PositionUtf8(1, 0))
        assert build_full_semantic_tokens(document, builder=builder) is None
        assert build_delta_semantic_tokens(document, builder.id, builder=builder) is None
        assert build_range_semantic_tokens(document, whole, builder=builder) is None
        assert (builder.id, positions(builder)) == before


TEXT_REQUIRED = r"^Non-Utf8 encoding and/or splitting multiline tokens requires a TextDocument"


def test_text_and_language_checks():
    handle = Document.create_st(DocumentOptions(Url("file:///plain.txt"), "plaintext"))
    with handle.lock() as document:
        # Without a text document, the encoding check comes before the language check.
        with pytest.raises(ValueError, match=TEXT_REQUIRED):
            build_full_semantic_tokens(document, PositionEncodingKind.Utf16)
        with pytest.raises(ValueError, match=TEXT_REQUIRED):
            build_full_semantic_tokens(document, multiline_tokens=False)
        with pytest.raises(ValueError, match='^Unknown document language "plaintext", expected "kerml" or "sysml"$'):
            build_full_semantic_tokens(document)


def test_a_parsed_document_without_its_text_is_refused_in_every_case(child):
    # The walk positions tokens in the text; without it, the process used to end under the defaults.
    done = child(
        "from norvex.core import Document, ModelLanguage, PositionUtf8, RangeUtf8\n"
        "from norvex.core.ide.lsp import *\n"
        "handle, _ = Document.parse_string_st('package P { part a; }', ModelLanguage.SysML)\n"
        "whole = RangeUtf8(PositionUtf8(0, 0), PositionUtf8(1, 0))\n"
        "with handle.lock() as document:\n"
        "    document.text_document = None\n"
        "    for call in (lambda: build_full_semantic_tokens(document),\n"
        "                 lambda: build_delta_semantic_tokens(document, 1),\n"
        "                 lambda: build_range_semantic_tokens(document, whole)):\n"
        "        try:\n"
        "            call()\n"
        "        except ValueError as error:\n"
        "            print(error)\n"
    )
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert len(lines) == 3 and all(line.startswith(TEXT_REQUIRED[1:]) for line in lines)


@pytest.mark.parametrize(
    "call",
    [
        lambda d, b: build_full_semantic_tokens(None),  # type: ignore[arg-type]
        lambda d, b: build_full_semantic_tokens(d, 3),  # type: ignore[arg-type]  # the protocol's Unknown encoding
        lambda d, b: build_full_semantic_tokens(d, "utf-16"),  # type: ignore[arg-type]
        lambda d, b: build_full_semantic_tokens(d, multiline_tokens=1),  # type: ignore[arg-type]
        lambda d, b: build_full_semantic_tokens(d, builder=5),  # type: ignore[arg-type]
        lambda d, b: build_delta_semantic_tokens(d, -1, builder=b),
        lambda d, b: build_delta_semantic_tokens(d, 2**64, builder=b),
        lambda d, b: build_delta_semantic_tokens(d, None, builder=b),  # type: ignore[call-overload]
        lambda d, b: build_range_semantic_tokens(d, None),  # type: ignore[arg-type]
        lambda d, b: build_range_semantic_tokens(d, (0, 0)),  # type: ignore[arg-type]
    ],
)
def test_arguments_that_do_not_convert(call):
    _, document = parsed()
    builder = build_full_semantic_tokens(document)
    before = (builder.id, positions(builder))
    with pytest.raises(TypeError):
        call(document, builder)
    assert (builder.id, positions(builder)) == before


def test_range_start_past_32_bits_leaves_the_builder():
    _, document = parsed()
    builder = build_full_semantic_tokens(document)
    before = (builder.id, positions(builder))
    far = RangeUtf8(PositionUtf8(2**32, 0), PositionUtf8(2**32, 1))
    with pytest.raises(RuntimeError, match="narrowing_error"):
        build_range_semantic_tokens(document, far, builder=builder)
    assert (builder.id, positions(builder)) == before


def test_locks_held_by_the_calling_thread():
    handle, _ = parsed(mt=True)
    with handle.lock() as document:
        # The document's own write lock is enough to read it under.
        assert build_full_semantic_tokens(document) is not None
        text = document.text_document
    with text.lock():
        with pytest.raises(RuntimeError, match="locked by this thread"):
            build_full_semantic_tokens(document)
    assert build_full_semantic_tokens(document) is not None


def apply(data, edits):
    data = list(data)
    for edit in sorted(edits, key=lambda e: e.start, reverse=True):
        data[edit.start:edit.start + edit.delete_count] = list(edit.data or [])
    return data


def test_new_user_edits_a_library_backed_model_and_gets_a_delta():
    path = DATA / "models" / "sysml-validation" / "01-Parts Tree" / "1a-Parts Tree.sysml"
    library = library_documents()
    handle, _ = Document.parse_string_mt(path.read_text(encoding="utf-8"), ModelLanguage.SysML)
    pipeline = make_pipeline(PipelineOptions())
    assert Executor().run(pipeline.schedule(library + [handle], ScheduleOptions(ValidationTiming.Never)))

    with handle.lock() as document:
        builder = build_full_semantic_tokens(document, PositionEncodingKind.Utf16)
        assert builder is not None
        first = builder.build()
        old = list(first.data)
        text = document.text_document
    line = path.read_text(encoding="utf-8").splitlines().index("\t\tpart def AxleAssembly;\t\t")
    with text.lock() as source:
        source.update([TextDocumentEditUtf8("Axles", RangeUtf8(PositionUtf8(line, 11), PositionUtf8(line, 23)))])
    with handle.lock() as document:
        document.build_state = BuildState.Changed
    assert Executor().run(pipeline.schedule(library + [handle], ScheduleOptions(ValidationTiming.Never)))

    with handle.lock() as document:
        assert build_delta_semantic_tokens(document, first.result_id, PositionEncodingKind.Utf16, builder=builder) is builder
    delta = builder.build_edits()
    assert isinstance(delta, SemanticTokensDelta) and delta.result_id == str(builder.id)
    new = list(builder.build().data)
    assert len(delta.edits) == 1 and new != old and apply(old, delta.edits) == new


def test_highlighting_while_other_threads_rebuild_the_document(child):
    # Four threads highlight a multi-threaded document while a fifth has it parsed again and again; each
    # call reads the document under its read locks, so every result is whole.
    done = child(
        "import threading\n"
        "from norvex.core import *\n"
        "from norvex.core.ide.lsp import build_full_semantic_tokens\n"
        f"text = {SOURCE!r} * 40\n"
        "handle, _ = Document.parse_string_mt(text, ModelLanguage.SysML)\n"
        "with handle.lock() as document:\n"
        "    pass\n"
        "expected = len(build_full_semantic_tokens(document).build().data)\n"
        "pipeline = make_pipeline(PipelineOptions())\n"
        "stop = threading.Event()\n"
        "results = []\n"
        "def rebuild():\n"
        "    for _ in range(30):\n"
        "        with handle.lock() as d:\n"
        "            d.build_state = BuildState.Changed\n"
        "        Executor(2).run(pipeline.schedule([handle], ScheduleOptions(ValidationTiming.Never)))\n"
        "    stop.set()\n"
        "def highlight():\n"
        "    while not stop.is_set():\n"
        "        builder = build_full_semantic_tokens(document)\n"
        "        results.append(None if builder is None else len(builder.build().data))\n"
        "threads = [threading.Thread(target=highlight) for _ in range(4)] + [threading.Thread(target=rebuild)]\n"
        "for t in threads:\n"
        "    t.start()\n"
        "for t in threads:\n"
        "    t.join()\n"
        "print(len(results) > 0, set(results) == {expected})\n"
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n")[0] == "True True"
