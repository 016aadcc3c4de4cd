#pragma once

// Decoding of UTF-8 text into `str`, and conversions of interned strings (`StringID`, from and to `str` only)
// and of URL views (from a `Url` object, viewing its storage for the call; to a new `Url` that owns a copy).

#include <nanobind/nanobind.h>

#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>
#include <memory>
#include <string_view>

#include "core/string_id.hpp"

namespace norvex::py {

// A new `str` from UTF-8 text; text that is not valid UTF-8 raises `UnicodeDecodeError`.
inline nanobind::str decode_utf8(std::string_view text) {
  PyObject* result = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
  if (result == nullptr) throw nanobind::python_error();
  return nanobind::steal<nanobind::str>(result);
}

}  // namespace norvex::py

namespace nanobind::detail {

template <>
struct type_caster<norvex::StringID> {
  NB_TYPE_CASTER(norvex::StringID, const_name("str"))

  bool from_python(handle src, uint32_t, cleanup_list*) noexcept {
    if (!PyUnicode_Check(src.ptr())) return false;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(src.ptr(), &size);
    if (text == nullptr) {
      PyErr_Clear();
      return false;
    }
    try {
      value = norvex::StringID(std::string_view(text, static_cast<std::size_t>(size)));
    } catch (...) {
      return false;
    }
    return true;
  }

  static handle from_cpp(const norvex::StringID& id, rv_policy, cleanup_list*) noexcept {
    const std::string_view text = id.view();
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  }
};

template <>
struct type_caster<boost::urls::url_view> {
  NB_TYPE_CASTER(boost::urls::url_view, const_name<boost::urls::url>())

  bool from_python(handle src, uint32_t flags, cleanup_list* cleanup) noexcept {
    make_caster<boost::urls::url> url;
    if (!url.from_python(src, flags, cleanup)) return false;
    // Boost.URL 1.81 assigns a view of a `url` without its parts, and copying such a view copies
    // stale parts; a view constructed from the `url` is whole.
    std::destroy_at(&value);
    std::construct_at(&value, url.operator boost::urls::url&());
    return true;
  }

  static handle from_cpp(const boost::urls::url_view& view, rv_policy, cleanup_list* cleanup) noexcept {
    try {
      // Parsed from the text, which is whole even where the view's parts are stale (see above).
      return make_caster<boost::urls::url>::from_cpp(boost::urls::url(view.buffer()), rv_policy::move,
                                                     cleanup);
    } catch (...) {
      return handle();
    }
  }
};

}  // namespace nanobind::detail
