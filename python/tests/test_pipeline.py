"""Pipelines, schedules and their results from Python, and the interpreter lock during runs."""

import datetime
import threading

import pytest

from norvex import core
from norvex.core import (
    BuildState,
    DiagnosticSeverity,
    Document,
    DocumentOptions,
    DocumentState,
    DocumentTier,
    Executor,
    ModelLanguage,
    PipelineOptions,
    Schedule,
    ScheduleOptions,
    TextDocument,
    Url,
    ValidationTiming,
    make_pipeline,
)

from shared_library import library_documents


@pytest.fixture(scope="module")
def pipeline():
    return make_pipeline(PipelineOptions())


def sysml_document(text, url="file:///doc.sysml", mt=True):
    handle = (Document.create_mt if mt else Document.create_st)(DocumentOptions(Url(url), "sysml"))
    text_handle = (TextDocument.create_mt if mt else TextDocument.create_st)(Url(url), "sysml", text)
    with handle.lock() as document:
        document.text_document = text_handle
    return handle


def test_schedule_options():
    with pytest.raises(TypeError):
        ScheduleOptions()
    options = ScheduleOptions(ValidationTiming.Never)
    assert options.cutoff == BuildState.Validated and options.validation_tier == DocumentTier.Project
    assert options.force_revalidation is False and options.attach_comments is False
    with pytest.raises(TypeError):
        ScheduleOptions(ValidationTiming.Never, force_revalidation=1)
    options.cutoff = BuildState.Parsed
    assert options.cutoff == BuildState.Parsed
    assert [m.name for m in ValidationTiming] == ["OnType", "OnSave", "Manual", "Never"]
    assert Schedule.make_empty_schedule() is not Schedule.make_empty_schedule()


def test_schedule_argument_errors(pipeline):
    text = TextDocument.create_mt(Url("file:///t.sysml"), "sysml", "package T;")
    with pytest.raises(TypeError):
        pipeline.schedule([text])
    with pytest.raises(TypeError):
        pipeline.schedule("documents")
    with pytest.raises(TypeError):
        pipeline.schedule([], options=5)
    with pytest.raises(TypeError):
        make_pipeline(None)
    plain = Document.create_mt()  # language "plaintext"
    with pytest.raises(RuntimeError, match=r"^Cannot create a schedule because language 'plaintext' is not"):
        pipeline.schedule([plain])


def test_empty_schedules(pipeline):
    executor = Executor(2)
    result = executor.run(Schedule.make_empty_schedule())
    assert bool(result) and len(result.documents) == 0 and len(result.diagnostics) == 0 and len(result.times) == 0
    assert result.rethrow_exception() is None
    result = executor.run(pipeline.schedule([]))
    assert bool(result) and len(result.documents) == 0


def test_run_builds_and_reports(pipeline):
    # Packages and aliases have no implicit supertypes, so no standard library is needed.
    good = sysml_document("package P { package A; alias B for A; }", "file:///good.sysml")
    bad = sysml_document("package Q { alias C for Missing; }", "file:///bad.sysml")
    executor = Executor(2)
    schedule = pipeline.schedule([good, bad, good])
    result = executor.run(schedule)
    assert bool(result) and len(result.documents) == 2  # duplicates removed
    with pytest.raises(RuntimeError, match="consumed"):
        executor.run(schedule)
    by_url = {}
    for handle, diagnostics, times in zip(result.documents, result.diagnostics, result.times):
        with handle.lock() as document:
            by_url[str(document.url)] = (diagnostics, times, document.build_state, document.document_state)
    diagnostics, times, state, document_state = by_url["file:///good.sysml"]
    assert diagnostics.empty and diagnostics and diagnostics.passed() and state == BuildState.Validated
    assert document_state == DocumentState.Completed
    assert isinstance(times.parse, datetime.timedelta)
    diagnostics, *_ = by_url["file:///bad.sysml"]
    assert [d.code for d in diagnostics.sema] == ["reference-error"] and not diagnostics and not diagnostics.passed()
    assert diagnostics.sema[0].severity == DiagnosticSeverity.Error
    view = result.diagnostics
    assert view.count(view[0]) == 0
    with pytest.raises(ValueError):
        view.index(view[0])
    assert result.documents.count(result.documents[0]) == 0
    total = result.total_times
    total.total = 3.0
    assert result.total_times.total == datetime.timedelta(seconds=3)
    reused = result.schedule  # the schedule comes back for reuse
    assert bool(executor.run(reused))
    with pytest.raises(RuntimeError, match="consumed"):
        executor.run(reused)


def test_durations_and_results():
    result = Executor(1).run(Schedule.make_empty_schedule())
    times = result.total_times
    times.ast = 1.5
    assert times.ast == datetime.timedelta(seconds=1.5)
    times.sema = 0.0000019
    assert times.sema == datetime.timedelta(microseconds=1)
    times.validate = datetime.timedelta(days=-1, microseconds=7)
    assert times.validate == datetime.timedelta(days=-1, microseconds=7)
    with pytest.raises(TypeError):
        times.total = 2
    with pytest.raises(TypeError):
        times.total = None


def test_schedule_reused_from_result_and_warnings(pipeline):
    document = sysml_document("package W { part def A; }", "file:///w.sysml")
    executor = Executor(1)
    result = executor.run(pipeline.schedule([document], ScheduleOptions(ValidationTiming.Manual)))
    assert bool(result)
    diagnostics = result.diagnostics[0]
    diagnostics_copy = result.diagnostics[0]
    assert diagnostics.passed(True) == all(d.severity > DiagnosticSeverity.Warning
                                           for stage in (diagnostics.parser, diagnostics.sema, diagnostics.validation)
                                           for d in stage)
    with pytest.raises(TypeError):
        diagnostics_copy.passed(1)
    times = result.times[0]
    times.sema_group = None
    assert times.sema_group is None
    with pytest.raises(TypeError):
        times.sema_group = -1


def poll_states_during_run(documents):
    """Runs the documents on a pipeline while another thread polls their states; returns the states seen."""
    pipeline = make_pipeline(PipelineOptions())
    natives = []
    for handle in documents:
        with handle.lock() as document:
            natives.append(document)
    seen = set()
    running = threading.Event()
    done = threading.Event()

    def poll():
        running.set()
        while not done.is_set():
            for document in natives:
                seen.add(document.document_state)

    schedule = pipeline.schedule(documents, ScheduleOptions(ValidationTiming.Never))
    thread = threading.Thread(target=poll)
    thread.start()
    running.wait()
    result = Executor(2).run(schedule)
    done.set()
    thread.join()
    assert bool(result)
    return seen


def test_interpreter_lock_released_only_for_multi_threaded_documents():
    assert DocumentState.Building in poll_states_during_run(library_documents(mt=True))
    mixed = library_documents(mt=True)
    mixed.append(sysml_document("package Single;", "file:///single.sysml", mt=False))
    assert DocumentState.Building not in poll_states_during_run(mixed)


PREAMBLE = (
    "import threading\n"
    "from norvex.core import *\n"
    "pipeline = make_pipeline(PipelineOptions())\n"
    "def document(url, mt):\n"
    "    handle = (Document.create_mt if mt else Document.create_st)(DocumentOptions(Url(url), 'sysml'))\n"
    "    text = (TextDocument.create_mt if mt else TextDocument.create_st)(Url(url), 'sysml', 'package P;')\n"
    "    with handle.lock() as d:\n"
    "        d.text_document = text\n"
    "    return handle\n"
)


@pytest.mark.parametrize("held", ["mt", "text"])
def test_run_refuses_documents_locked_by_the_calling_thread(child, held):
    done = child(
        PREAMBLE + "mt = document('file:///mt.sysml', True)\n"
        "with mt.lock() as d:\n"
        "    text = d.text_document\n"
        "schedule = pipeline.schedule([mt])\n"
        f"with {held}.lock():\n"
        "    try:\n"
        "        Executor(2).run(schedule)\n"
        "    except RuntimeError as error:\n"
        "        print(error)\n"
        "print(bool(Executor(2).run(schedule)))  # the refused run left the schedule as it was\n"
    )
    assert done.returncode == 0, done.stderr
    refusal, ran = done.stdout.splitlines()
    assert "locked by this thread" in refusal and ran == "True"


def test_mixed_schedule_lets_a_thread_holding_a_document_finish(child):
    # The run keeps the interpreter lock for the single-threaded document, while another thread holds
    # the multi-threaded one and needs the interpreter lock to get to the end of its block.
    done = child(
        PREAMBLE + "mt = document('file:///mt.sysml', True)\n"
        "st = document('file:///st.sysml', False)\n"
        "schedule = pipeline.schedule([mt, st])\n"
        "holding = threading.Event()\n"
        "def hold():\n"
        "    with mt.lock():\n"
        "        holding.set()\n"
        "        for _ in range(10**7):\n"
        "            pass\n"
        "thread = threading.Thread(target=hold)\n"
        "thread.start()\n"
        "holding.wait()\n"
        "result = Executor(2).run(schedule)\n"
        "thread.join()\n"
        "print(bool(result), [d.passed() for d in result.diagnostics])\n"
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n")[0] == "True [True, True]"


def test_global_names_are_told_apart_across_documents(pipeline):
    # Documents made from options without an explicit id each get their own.
    first = sysml_document("package Same;", "file:///first.sysml")
    second = sysml_document("package Same;", "file:///second.sysml")
    result = Executor(2).run(pipeline.schedule([first, second]))
    codes = [[d.code for d in diagnostics.validation] for diagnostics in result.diagnostics]
    assert codes == [["global-namespace-distinguishability"]] * 2


@pytest.mark.parametrize("mt", [True, False])
def test_document_without_text_is_reported(pipeline, mt):
    handle = (Document.create_mt if mt else Document.create_st)(DocumentOptions(Url("file:///none.sysml"), "sysml"))
    with handle.lock() as document:
        with pytest.raises(ValueError) as refused:
            core.build_model(document)
    result = Executor(1).run(pipeline.schedule([handle]))
    diagnostics = result.diagnostics[0]
    assert [(d.severity, d.message) for d in diagnostics.parser] == [(DiagnosticSeverity.Error, str(refused.value))]
    assert not diagnostics.passed()


def test_document_built_without_text_is_linked_as_it_stands(pipeline):
    handle, _ = Document.parse_string_mt("package Built { package A; alias B for A; }", ModelLanguage.SysML)
    with handle.lock() as document:
        document.text_document = None
        document.build_state = BuildState.none
    result = Executor(1).run(pipeline.schedule([handle]))
    with handle.lock() as document:
        assert result.diagnostics[0].empty and document.build_state == BuildState.Validated
