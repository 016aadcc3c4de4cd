"""Document states, versions and options, basic documents and the model document factories."""

import pytest

from norvex import core
from norvex.core import (
    BasicDocument,
    BuildState,
    Document,
    DocumentID,
    DocumentOptions,
    DocumentState,
    DocumentTier,
    DocumentVersion,
    LibraryID,
    ModelLanguage,
    TextDocument,
    Url,
)


def document_of(handle):
    with handle.lock() as document:
        return document


def test_enumerations():
    assert [m.name for m in BuildState] == ["none", "Changed", "Parsed", "Indexed", "Built", "Validated"]
    assert BuildState.Parsed > BuildState.Changed and BuildState.Built == 4
    assert [int(m) for m in DocumentState] == [0, 1, 2, 3, 4]
    assert DocumentTier.Project != 2 and DocumentTier.Project.value == 2
    assert BuildState.none.__doc__ == "Document has only been created"


def test_versions():
    v = DocumentVersion()
    assert (v.source, v.sema) == (0, 0)
    assert int(DocumentVersion(1, 2)) == 4294967298
    assert DocumentVersion(1, 0) > DocumentVersion(0, 99) and DocumentVersion(2, 1) < DocumentVersion(2, 3)
    assert DocumentVersion(1, 1) == DocumentVersion(1, 1) and (DocumentVersion(1, 1) == 5) is False
    with pytest.raises(TypeError):
        DocumentVersion(1) < 3
    with pytest.raises(TypeError):
        DocumentVersion(-1)
    with pytest.raises(TypeError):
        DocumentVersion(1.0)
    assert str(DocumentVersion(3, 1)) == "DocumentVersion {\n  .source = 3,\n  .sema = 1,\n}"


def test_document_options():
    a = DocumentOptions(Url("file:///a.sysml"))
    b = DocumentOptions(Url("file:///b.sysml"))
    assert a.language == "plaintext" and a.tier == DocumentTier.Project and a.owning_library is None
    assert a.document_id != b.document_id  # each reserves a fresh one
    assert DocumentOptions(Url("file:///c.sysml"), document_id=DocumentID(5)).document_id == DocumentID(5)
    a.owning_library = LibraryID(4)
    assert a.owning_library == LibraryID(4)
    a.owning_library = None
    assert a.owning_library is None
    a.url.set_path("/c.sysml")  # the URL refers into the options
    assert str(a.url) == "file:///c.sysml"
    with pytest.raises(TypeError):
        DocumentOptions()
    with pytest.raises(TypeError):
        DocumentOptions(Url("file:///a"), tier=2.0)


def test_factories_and_locks():
    st = document_of(Document.create_st())
    assert isinstance(st, BasicDocument) and type(st) is Document
    assert st.language == "plaintext" and str(st.url) == "" and st.document_tier == DocumentTier.Project
    first = Document.create_st(Url("file:///m.sysml"), ModelLanguage.SysML)
    second = Document.create_st(Url("file:///m.sysml"), ModelLanguage.SysML, DocumentTier.Project, None, None)
    a, b = document_of(first), document_of(second)
    assert a.language == "sysml" and a.document_tier == DocumentTier.Project
    kerml = document_of(Document.create_mt(Url("file:///k.kerml"), ModelLanguage.KerML, DocumentTier.External,
                                           DocumentID(77), LibraryID(3)))
    assert kerml.language == "kerml" and kerml.document_tier == DocumentTier.External
    options = DocumentOptions(Url("file:///o.sysml"), "sysml", DocumentTier.StandardLibrary)
    from_options = document_of(Document.create_mt(options))
    assert from_options.language == "sysml" and from_options.document_tier == DocumentTier.StandardLibrary
    with pytest.raises(TypeError):
        Document.create_st(Url("file:///x"), 1.5)
    with pytest.raises(TypeError):
        Document()


@pytest.mark.parametrize(
    "factory,language,name",
    [(Document.parse_string_st, ModelLanguage.KerML, "kerml"), (Document.parse_string_mt, ModelLanguage.SysML, "sysml")],
)
def test_parse_string(factory, language, name):
    result = factory("package P;", language)
    assert isinstance(result, tuple) and len(result) == 2 and result[1] == []
    document = document_of(result[0])
    assert document.language == name and str(document.url) == "" and document.document_tier == DocumentTier.Project
    assert document.build_state == BuildState.Parsed
    with document.text_document.lock() as text:
        assert text.text == "package P;"
    handle, diagnostics = factory("package P { part def", language)
    assert [d.code for d in diagnostics] and all(d.code == "parsing-error" for d in diagnostics)
    with pytest.raises(TypeError):
        factory(b"package P;", language)


def test_single_and_multi_threaded_locks():
    # A multi-threaded document has a real lock: a second holder from this thread is refused rather than
    # waiting forever; the single-threaded no-op lock admits any number of holders.
    for handle, real in [
        (Document.create_mt(), True),
        (Document.parse_string_mt("package P;", ModelLanguage.SysML)[0], True),
        (Document.create_st(), False),
        (Document.parse_string_st("package P;", ModelLanguage.SysML)[0], False),
    ]:
        with handle.lock():
            if real:
                with pytest.raises(RuntimeError):
                    handle.lock().__enter__()
            else:
                with handle.lock():
                    pass


def test_basic_document_members():
    handle, _ = Document.parse_string_st("package P;", ModelLanguage.SysML)
    document = document_of(handle)
    assert document_of(handle) is document and hash(document_of(handle)) == hash(document)
    assert document.version.source == 0
    sema = document.version.sema
    document.increment_version()
    document.increment_version()
    assert document.version.sema == sema + 2
    document.change_document_tier(DocumentTier.StandardLibrary)
    assert document.document_tier == DocumentTier.StandardLibrary
    document.build_state = BuildState.Changed
    assert document.build_state == BuildState.Changed
    assert document.document_state == DocumentState.Created
    document.url = Url("file:///p.sysml")
    url = document.url
    url.set_path("/q.sysml")  # the URL refers into the document
    assert str(document.url) == "file:///q.sysml"
    replacement = TextDocument.create_st(Url("file:///q.sysml"), "sysml", "package Q;")
    document.text_document = replacement
    with document.text_document.lock() as text:
        assert text.text == "package Q;"
    document.text_document = None
    assert document.text_document is None
    with pytest.raises(TypeError):
        document.build_state = 2.5
    with document.mutex.lock() as same:
        assert same is document
    assert BasicDocument.__cpp_name__ == "norvex::BasicDocument"
    assert Document.__cpp_name__ == "norvex::Document<norvex::sysml::SysMLTraits>"


def test_documents_keep_alive_through_python():
    handle, _ = Document.parse_string_st("package Kept;", ModelLanguage.SysML)
    document = document_of(handle)
    del handle
    core.gc.collect()
    with document.text_document.lock() as text:
        assert text.text == "package Kept;"
