"""The shared data's standard library as documents, for the tests that build it."""

import os
import pathlib

from norvex.core import Document, DocumentOptions, DocumentTier, Executor, IOSchedule, SharedMutex

DATA = pathlib.Path(os.environ.get("NORVEX_SHARED_DATA", pathlib.Path(__file__).resolve().parents[3] / "shared" / "data"))
LANGUAGES = {".kerml": "kerml", ".sysml": "sysml"}


def library_documents(mt: bool = True, limit: int | None = None) -> list[SharedMutex[Document]]:
    """The library's files read on an executor, each given to a fresh document (multi-threaded unless
    `mt` is false); the first `limit` files only when it is given."""
    files = sorted(p for p in (DATA / "sysml.library").rglob("*") if p.suffix in LANGUAGES)[:limit]
    schedule = IOSchedule.make_empty_schedule(mt)
    for path in files:
        schedule.add_file(path, LANGUAGES[path.suffix], DocumentTier.StandardLibrary)
    _, texts = Executor().run(schedule)
    documents = []
    for path, text_handle in zip(files, texts):
        with text_handle.lock() as text:
            options = DocumentOptions(text.url, LANGUAGES[path.suffix], DocumentTier.StandardLibrary)
        handle = (Document.create_mt if mt else Document.create_st)(options)
        with handle.lock() as document:
            document.text_document = text_handle
        documents.append(handle)
    return documents
