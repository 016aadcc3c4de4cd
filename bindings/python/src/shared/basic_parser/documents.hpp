#pragma once

// The Python faces of documents shared by the parsing API and the model API: a native document reference
// as its one Python object, shared document references to and from `SharedMutex` handles, the
// process-wide document collector, and Python callables held by native code on any thread.

#include <nanobind/nanobind.h>

#include <functional>
#include <utility>
#include <vector>

#include "basic_parser/document.hpp"
#include "basic_parser/documents_gc.hpp"
#include "shared/locks.hpp"

namespace norvex::py {

namespace nb = nanobind;

// Makes the Python object of a document of a model type that the parsing API does not know: returns
// an invalid object for documents of other types. The model API registers one for its documents.
using DocumentWrapper = nb::object (*)(BasicDocument* document, nb::handle block);
void register_document_wrapper(DocumentWrapper wrapper);

// The one Python object of the document: its existing wrapper, else a new wrapper of its most derived
// bound class that keeps a new `_ControlBlock` holding `document` alive.
nb::object document_ref_to_python(Ref<BasicDocument> document);

// A `SharedMutex` handle over the document's Python object with the document's lock.
SharedMutexPtr shared_document_to_python(const basic_shared_document_t& document);

// The native documents of a Python sequence of `SharedMutex` handles of `BasicDocument` objects.
struct SharedDocuments {
  std::vector<basic_shared_document_t> items;
};

// The collector of every document made from Python, created on first use.
DocumentsGC& documents_gc();
// Puts a new document under the collector's tracking.
void gc_track_document(basic_shared_document_t document);

// Waits for `lock`'s shared side; a wait that blocks releases the interpreter lock, so a Python thread
// that holds the write side can run on and release it.
void lock_shared_releasing_gil(const SharedMutexRef& lock);

// A Python callable stored by native code: every call, copy and destruction takes the interpreter lock,
// so the holder may be used on any thread.
class PyCallable {
 public:
  PyCallable() = default;
  explicit PyCallable(nb::object callable) : callable_(std::move(callable)) {}
  PyCallable(const PyCallable& other);
  PyCallable(PyCallable&& other) noexcept : callable_(std::move(other.callable_)) {}
  PyCallable& operator=(const PyCallable&) = delete;
  PyCallable& operator=(PyCallable&&) = delete;
  ~PyCallable();

  explicit operator bool() const noexcept { return callable_.is_valid(); }
  nb::handle get() const noexcept { return callable_; }
  // Drops the reference; the caller holds the interpreter lock.
  void reset() noexcept { callable_.reset(); }

 private:
  nb::object callable_;
};

}  // namespace norvex::py

namespace nanobind::detail {

template <>
struct type_caster<norvex::py::SharedDocuments> {
  NB_TYPE_CASTER(norvex::py::SharedDocuments,
                 const_name("collections.abc.Sequence[SharedMutex[BasicDocument]]"))

  bool from_python(handle src, uint32_t flags, cleanup_list* cleanup) noexcept;
  static handle from_cpp(const norvex::py::SharedDocuments& value, rv_policy policy,
                         cleanup_list* cleanup) noexcept;
};

}  // namespace nanobind::detail
