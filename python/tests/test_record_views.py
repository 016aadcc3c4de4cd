"""Objects read from record properties stay valid whatever later happens to the field they came from.

A property that hands out an object refers either to a field that lives as long as its owner (a view
that writes through) or to a copy. The sweep reads every record-valued property of one object of every
class, then empties the field (or replaces it where `None` is refused) and uses the object read before.
It runs in a child interpreter, so that a use of freed storage fails the test instead of ending the run.
"""

import enum
import pathlib

from norvex import core
from norvex.core import (
    CodeDescription,
    Diagnostic,
    DiagnosticContext,
    DiagnosticRelatedInformation,
    Document,
    DocumentID,
    DocumentOptions,
    DocumentSegment,
    Executor,
    ExecutionResult,
    IOSchedule,
    LibraryID,
    PartialTextDocumentData,
    PipelineOptions,
    PositionUtf8,
    PositionUtf16,
    PositionUtf32,
    RangeUtf8,
    RangeUtf16,
    RangeUtf32,
    Schedule,
    ScheduleOptions,
    StageTimes,
    StaticIndex,
    Stdlib,
    TextDocument,
    TextDocumentData,
    TextDocumentEditUtf8,
    TextDocumentEditUtf16,
    TextDocumentEditUtf32,
    TextDocuments,
    Url,
    ValidationTiming,
)

HERE = pathlib.Path(__file__).resolve().parent


def ranges(cls, position):
    return lambda: cls(position(1, 2), position(3, 4))


def model_document():
    text = TextDocument.create_st(Url("file:///m.sysml"), "sysml", "package M;")
    with Document.create_st(DocumentOptions(Url("file:///m.sysml"), "sysml")).lock() as document:
        document.text_document = text
        return document


def diagnostic():
    d = Diagnostic(DocumentSegment(RangeUtf8(PositionUtf8(1, 2), PositionUtf8(1, 5)), 7, 10), "code", "message")
    d.code_description = CodeDescription("https://example.com/code")
    d.source = "sweep"
    d.append_related_information(DiagnosticRelatedInformation(Url("file:///r.sysml"), DocumentSegment(), "note"))
    return d


# One object of every class with record-valued properties, each optional field engaged; the same
# factories make the replacements where a field refuses `None`.
FACTORIES = {
    Diagnostic: diagnostic,
    DiagnosticRelatedInformation: lambda: DiagnosticRelatedInformation(
        Url("file:///related.sysml"), DocumentSegment(RangeUtf8(PositionUtf8(2, 0), PositionUtf8(2, 3)), 5, 8),
        "related"),
    DocumentSegment: lambda: DocumentSegment(RangeUtf8(PositionUtf8(4, 1), PositionUtf8(4, 9)), 40, 48),
    DiagnosticContext: lambda: DiagnosticContext("text", "file.sysml", TextDocuments.create_st()),
    DocumentOptions: lambda: DocumentOptions(Url("file:///o.sysml"), "sysml", owning_library=LibraryID(9)),
    TextDocumentEditUtf8: lambda: TextDocumentEditUtf8("x", ranges(RangeUtf8, PositionUtf8)()),
    TextDocumentEditUtf16: lambda: TextDocumentEditUtf16("x", ranges(RangeUtf16, PositionUtf16)()),
    TextDocumentEditUtf32: lambda: TextDocumentEditUtf32("x", ranges(RangeUtf32, PositionUtf32)()),
    TextDocumentData: lambda: TextDocumentData(Url("file:///t.sysml"), "sysml", "package T;"),
    RangeUtf8: ranges(RangeUtf8, PositionUtf8),
    RangeUtf16: ranges(RangeUtf16, PositionUtf16),
    RangeUtf32: ranges(RangeUtf32, PositionUtf32),
    Url: lambda: Url("file:///replacement.sysml"),
    LibraryID: lambda: LibraryID(11),
    DocumentID: lambda: DocumentID(12),
    CodeDescription: lambda: CodeDescription("https://example.com/other"),
    TextDocuments: TextDocuments.create_st,
    PartialTextDocumentData: lambda: PartialTextDocumentData("x"),
    ScheduleOptions: lambda: ScheduleOptions(ValidationTiming.Never),
    IOSchedule: lambda: IOSchedule.make_empty_schedule().assign_text_documents(TextDocuments.create_st()),
    Document: model_document,
    PipelineOptions: PipelineOptions,
    StaticIndex: StaticIndex,
    Stdlib: Stdlib,
    ExecutionResult: lambda: Executor(1).run(Schedule.make_empty_schedule()),
    StageTimes: lambda: Executor(1).run(Schedule.make_empty_schedule()).total_times,
    PositionUtf8: lambda: PositionUtf8(5, 6),
    PositionUtf16: lambda: PositionUtf16(5, 6),
    PositionUtf32: lambda: PositionUtf32(5, 6),
}

# What using an object means beyond reading and writing its properties.
EXERCISES = {
    TextDocuments: lambda registry: registry.open(Url("file:///opened.sysml"), "sysml", "package O;"),
    Url: lambda url: (url.set_path("/changed.sysml"), str(url)),
}


def is_record(value):
    cls = type(value)
    return cls.__module__.startswith("norvex.core") and not isinstance(value, enum.Enum)


def settable(cls):
    return [name for name in dir(cls) if isinstance(getattr(cls, name, None), property) and getattr(cls, name).fset]


def readable(cls):
    return [name for name in dir(cls) if isinstance(getattr(cls, name, None), property)]


def use(value, depth=0):
    """Reads every property of `value`, writes each settable one back, and exercises the rest."""
    str(value)
    for name in readable(type(value)):
        inner = getattr(value, name)
        if is_record(inner) and depth < 2:
            use(inner, depth + 1)
    for name in settable(type(value)):
        setattr(value, name, getattr(value, name))
    if type(value) in EXERCISES:
        EXERCISES[type(value)](value)


def empty_or_replace(owner, name, old):
    try:
        setattr(owner, name, None)
        assert getattr(owner, name) is None
    except TypeError:
        setattr(owner, name, FACTORIES[type(old)]())


def sweep():
    # Interned texts that a released entry would take with it: these must read the same at the end.
    held = [CodeDescription("https://example.com/code") for _ in range(5000)]
    for cls, make in FACTORIES.items():
        owner = make()
        for name in settable(cls):
            old = getattr(owner, name)
            if not is_record(old):
                continue
            empty_or_replace(owner, name, old)
            for _ in range(3):
                use(old)
            use(owner)
    broken = sum(1 for d in held if d.href != "https://example.com/code")
    assert broken == 0, f"{broken} of {len(held)} code descriptions changed"


def test_every_class_with_record_properties_is_swept():
    classes = [getattr(core, name) for name in dir(core)]
    classes = [cls for cls in classes if isinstance(cls, type) and cls.__module__.startswith("norvex.core")]
    with_settable = {cls for cls in classes if settable(cls) and not issubclass(cls, enum.Enum)}
    # Classes whose properties give plain values (numbers, texts, enumerations, durations) or copies.
    plain = {core.DiagnosticFormatOptions, core.DocumentVersion, core.DocumentTimes, core.StageTimes, core.TextEdit,
             core.EncodingOpts, core.Path}
    # The model classes' settable properties take elements, texts and enumerations, which are no records.
    model = {cls for cls in with_settable if issubclass(cls, core.Element)}
    uncovered = {cls for cls in with_settable - plain - model if not any(issubclass(swept, cls) for swept in FACTORIES)}
    assert not uncovered, sorted(cls.__name__ for cls in uncovered)


def test_objects_read_from_properties_outlive_changes_to_their_field(child):
    done = child(f"import sys; sys.path.insert(0, {str(HERE)!r}); import test_record_views; test_record_views.sweep()")
    assert done.returncode == 0, done.stderr[-3000:]


def test_optional_records_after_none():
    # The old object keeps the value it had and stays writable; the owner keeps what it was given.
    d = diagnostic()
    description = d.code_description
    d.code_description = None
    description.href = "https://example.com/changed"
    assert description.href == "https://example.com/changed" and d.code_description is None
    d.code_description = CodeDescription("https://example.com/again")
    assert d.code_description.href == "https://example.com/again"

    options = FACTORIES[DocumentOptions]()
    library = options.owning_library
    options.owning_library = None
    assert library == LibraryID(9) and options.owning_library is None

    edit = FACTORIES[TextDocumentEditUtf8]()
    r = edit.range
    edit.range = None
    assert (r.start.line, r.end.character) == (1, 4) and edit.range is None
    r.start.line = 8
    assert edit.range is None

    context = FACTORIES[DiagnosticContext]()
    registry = context.related_sources
    context.related_sources = None
    assert isinstance(registry, TextDocuments) and context.related_sources is None
