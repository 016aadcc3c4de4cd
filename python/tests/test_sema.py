"""Models built and analysed by hand: the index of exported names, the library cache, `Sema.resolve`,
`build_model`, `collect_exports` and `sema_reset`, and pipeline options that share an index and a cache."""


import pytest

from norvex import core
from norvex.core import (
    BuildState,
    Document,
    DocumentOptions,
    Executor,
    ModelLanguage,
    PipelineOptions,
    Sema,
    StaticIndex,
    Stdlib,
    TextDocument,
    Url,
    build_model,
    collect_exports,
    make_pipeline,
    sema_reset,
)


BASE = "package B {\n  part def Base {\n    attribute w;\n  }\n}\n"
USER = "package U {\n  part def X :> B::Base {\n    attribute q :> w;\n    attribute r :> nowhere;\n  }\n}\n"


def parsed(text, mt=False):
    """A built document of the text, its exports collected; returns (handle, document)."""
    handle, diagnostics = (Document.parse_string_mt if mt else Document.parse_string_st)(text, ModelLanguage.SysML)
    assert diagnostics == []
    with handle.lock() as document:
        assert collect_exports(document) >= 1
        return handle, document


def indexed(*texts, mt=False):
    index = StaticIndex()
    handles, documents = zip(*(parsed(text, mt) for text in texts))
    for document in documents:
        index.insert(document)
    return index, list(handles), list(documents)


def test_static_index_counts_names_and_clones_independently():
    index = StaticIndex()
    assert len(index) == 0 and not index and index.empty
    _, base = parsed(BASE)
    _, user = parsed(USER)
    added = index.insert(base)
    assert added >= 1 and len(index) == added and index and not index.empty
    assert index.insert(base) == 0 and len(index) == added
    copy = index.clone()
    assert isinstance(copy, StaticIndex) and len(copy) == added
    copy.insert(user)
    assert len(copy) > added and len(index) == added
    assert index.erase(user) == 0
    assert index.erase(base) == added and len(index) == 0
    copy.clear()
    assert copy.empty
    index.reserve(100)
    with pytest.raises(TypeError):
        index.insert(None)
    with pytest.raises(TypeError):
        index.reserve(-1)
    assert StaticIndex.__cpp_name__ == "norvex::StaticIndex<norvex::sysml::SysMLTraits>"


def test_stdlib_is_filled_from_an_index():
    assert not Stdlib().all_complete
    index, _, _ = indexed(BASE)
    lib = Stdlib(index)
    assert not lib.all_complete  # the library is not in the index
    assert lib.update(index) is False
    with pytest.raises(TypeError):
        Stdlib(None)
    assert Stdlib.__cpp_name__ == "norvex::sysml::stdlib::Cached"


def test_pipeline_options_keep_the_given_index_and_cache():
    index, lib = StaticIndex(), Stdlib()
    options = PipelineOptions(static_index=index, lib=lib)
    assert options.static_index is index and options.lib is lib
    fresh = PipelineOptions()
    assert isinstance(fresh.static_index, StaticIndex) and isinstance(fresh.lib, Stdlib)
    assert fresh.static_index is not index and fresh.static_index is fresh.static_index
    only_index = PipelineOptions(index)
    assert only_index.static_index is index and only_index.lib is not lib
    with pytest.raises(TypeError):
        options.static_index = None
    with pytest.raises(TypeError):
        options.lib = None
    other = StaticIndex()
    options.static_index = other
    assert options.static_index is other

    # A run of a pipeline made from the options fills the caller's index.
    url = "file:///shared_index.sysml"
    handle = Document.create_mt(DocumentOptions(Url(url), "sysml"))
    with handle.lock() as document:
        document.text_document = TextDocument.create_mt(Url(url), "sysml", BASE)
    pipeline = make_pipeline(options)
    del options
    result = Executor().run(pipeline.schedule([handle], core.ScheduleOptions(core.ValidationTiming.Never)))
    assert result
    assert len(other) >= 1


def test_sema_resolve_over_handles_reports_through_the_callable():
    index, handles, documents = indexed(USER, BASE)
    reports = []
    Sema().resolve(handles, index, Stdlib(index), lambda document, diagnostic: reports.append((document, diagnostic)))
    messages = [(document is documents[0], d.message, d.code) for document, d in reports if d.code == "reference-error"]
    assert messages == [(True, "No Feature named 'nowhere' found.", "reference-error")]
    # The build state is left as it was, so a later call lists the documents again; their references
    # were attempted already, so nothing more is reported.
    assert all(document.build_state == BuildState.Parsed for document in documents)
    again = []
    Sema().resolve(tuple(handles), index, Stdlib(index), lambda document, diagnostic: again.append(diagnostic))
    assert [d for d in again if d.code == "reference-error"] == []


def test_sema_resolve_over_documents_and_its_default_reporter(capsys):
    index, _, documents = indexed(USER, BASE)
    Sema().resolve(documents, index, Stdlib(index))
    out = capsys.readouterr().out
    assert "No Feature named 'nowhere' found." in out and "4:" in out
    with pytest.raises(TypeError):
        Sema().resolve(documents, index, Stdlib(index), None)
    with pytest.raises(TypeError):
        Sema().resolve([None], index, Stdlib(index))


def test_sema_resolve_skips_built_documents_and_empty_lists():
    index, handles, documents = indexed(USER, BASE, mt=True)
    for document in documents:
        document.build_state = BuildState.Built
    calls = []
    Sema().resolve(handles, index, Stdlib(index), lambda *args: calls.append(args))
    Sema().resolve([], index, Stdlib(index), lambda *args: calls.append(args))
    assert calls == []
    # The locks were given back.
    for handle in handles:
        with handle.lock():
            pass


def test_a_raising_reporter_propagates_and_releases_the_locks():
    index, handles, _ = indexed(USER, BASE, mt=True)

    def reporter(document, diagnostic):
        raise KeyError("stop")

    with pytest.raises(KeyError):
        Sema().resolve(handles, index, Stdlib(index), reporter)
    for handle in handles:
        with handle.lock():
            pass


def test_a_document_locked_by_this_thread_is_refused():
    index, handles, _ = indexed(USER, mt=True)
    with handles[0].lock():
        with pytest.raises(RuntimeError):
            Sema().resolve(handles, index, Stdlib(index), lambda *args: None)


def test_sema_reset_brings_a_document_back_to_indexed():
    index, _, documents = indexed(USER, BASE)
    first = []
    Sema().resolve(documents, index, Stdlib(index), lambda document, d: first.append(d.message))
    sema_reset(documents[0])
    assert documents[0].build_state == BuildState.Indexed
    second = []
    Sema().resolve(documents[:1], index, Stdlib(index), lambda document, d: second.append(d.message))
    assert [m for m in second if "nowhere" in m] == [m for m in first if "nowhere" in m]


def test_build_model_rebuilds_from_the_text_document():
    url = "file:///built.sysml"
    handle = Document.create_st(DocumentOptions(Url(url), "sysml"))
    with handle.lock() as document:
        with pytest.raises(ValueError, match="without a source text document"):
            build_model(document)
        document.text_document = TextDocument.create_st(Url(url), "sysml", BASE)
        assert build_model(document) == []
        assert collect_exports(document) >= 1
    broken = Document.create_st(DocumentOptions(Url(url), "sysml"))
    with broken.lock() as document:
        document.text_document = TextDocument.create_st(Url(url), "sysml", "package {")
        assert [d.message for d in build_model(document, ModelLanguage.SysML)] == ["Unexpected 'package'."]
    other = Document.create_st(DocumentOptions(Url("file:///x.txt"), "text"))
    with other.lock() as document:
        document.text_document = TextDocument.create_st(Url("file:///x.txt"), "text", BASE)
        with pytest.raises(ValueError, match="Unknown language"):
            build_model(document)
