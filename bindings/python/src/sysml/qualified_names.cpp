// `QualifiedName`: the segments of a qualified name as a mutable Python sequence of str, with nanobind's
// list protocol, an iterator that reads the length at every step (so edits while iterating end or extend
// the walk instead of failing) and `__str__` through the model's name writer, which quotes unrestricted
// names where needed.
#include <fmt/format.h>
#include <nanobind/nanobind.h>
#include <nanobind/stl/bind_vector.h>
#include <nanobind/stl/string.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "casters/strings.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml/binders.hpp"

namespace norvex::py {

namespace {

const sysml::QualifiedName& segments_of(const sysml::QualifiedName& name) { return name; }
const auto& segments_of(const sysml::Path& path) { return path.segments; }
auto& segments_of(sysml::Path& path) { return path.segments; }

nb::object item_to_python(const StringID& name) { return nb::cast(name); }
// Indices are stored in the model's signed segment and shown as the unsigned numbers they are.
nb::object item_to_python(const sysml::PathSegment& segment) {
  if (const auto* name = std::get_if<StringID>(&segment)) return nb::cast(*name);
  return nb::int_(static_cast<std::uint32_t>(std::get<std::int32_t>(segment)));
}

template <class T>
struct SequenceIterator {
  nb::object sequence;
  std::size_t position = 0;
  std::optional<typename std::remove_cvref_t<decltype(segments_of(std::declval<const T&>()))>::value_type>
      item;
  bool started = false;
};

template <class T>
nb::object next_item(SequenceIterator<T>& self) {
  const auto& values = segments_of(nb::cast<const T&>(self.sequence));
  if (!self.started) {
    self.started = true;
  } else if (self.item && self.position < values.size()) {
    self.item = values[self.position++];
  } else {
    self.item.reset();
  }
  if (!self.item) throw nb::stop_iteration();
  return item_to_python(*self.item);
}

template <class T>
nb::object make_iterator(nb::handle scope, nb::handle sequence, const char* item_type) {
  if (!nb::type<SequenceIterator<T>>().is_valid()) {
    nb::class_<SequenceIterator<T>>(scope, "Iterator")
        .def("__iter__", [](nb::handle self) { return nb::borrow(self); })
        .def("__next__", &next_item<T>, nb::sig(fmt::format("def __next__(self) -> {}", item_type).c_str()));
  }
  const auto& values = segments_of(nb::cast<const T&>(sequence));
  SequenceIterator<T> state{nb::borrow(sequence)};
  if (!values.empty()) {
    state.item = values[0];
    state.position = 1;
  }
  return nb::cast(std::move(state));
}

// Replaces any `__iter__` by one whose walk reads the length at every step.
template <class T>
void replace_iterator(nb::class_<T>& cls, const char* item_type) {
  if (nb::hasattr(cls, "__iter__")) nb::delattr(cls, "__iter__");
  cls.def(
      "__iter__", [cls, item_type](nb::handle self) { return make_iterator<T>(cls, self, item_type); },
      nb::keep_alive<0, 1>(),
      nb::sig(fmt::format("def __iter__(self) -> collections.abc.Iterator[{}]", item_type).c_str()));
}

// The list protocol of nanobind's `bind_vector`, its iterator replaced by one that follows edits.
template <class T>
nb::class_<T> bind_qualified_name(nb::module_& core, const char* name, const char* item_type,
                                  const char* doc) {
  const std::string signature = fmt::format("class {}(typing.Sequence[{}])", name, item_type);
  nb::class_<T> cls = nb::bind_vector<T>(core, name, nb::sig(signature.c_str()), doc);
  replace_iterator(cls, item_type);
  return cls;
}

// A path item: a str, or an int that fits the model's index (0 to 2147483647). Python ints only, so a
// float or a bool-like object never becomes an index.
std::optional<sysml::PathSegment> path_item(nb::handle value) {
  if (PyUnicode_Check(value.ptr())) return sysml::PathSegment{nb::cast<StringID>(value)};
  if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr())) return std::nullopt;
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow != 0 || number < 0 || number > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return sysml::PathSegment{static_cast<std::int32_t>(number)};
}

sysml::PathSegment path_item_or_next(nb::handle value) {
  std::optional<sysml::PathSegment> item = path_item(value);
  if (!item) throw nb::next_overload();
  return *std::move(item);
}

std::size_t wrap_index(Py_ssize_t index, std::size_t size) {
  if (index < 0) index += static_cast<Py_ssize_t>(size);
  if (index < 0 || static_cast<std::size_t>(index) >= size) throw nb::index_error();
  return static_cast<std::size_t>(index);
}

// `Path` keeps a flag beside its segments, so nanobind's `bind_vector` cannot serve it: the same list
// protocol over `segments`, written out.
void bind_path(nb::module_& core) {
  using sysml::Path;
  nb::class_<Path> cls(core, "Path", nb::sig("class Path(typing.Sequence[str | int])"), R"doc(
        A sequence of path segments that stringifies with unrestricted names as needed.

        Similar to ``QualifiedName`` but may contain indices to unnamed elements, which are printed
        literally with the "/" separator. Indices are expected to be 1-based, as in the
        language's own element paths.
      )doc");
  cls.def(nb::init<>(), "Default constructor")
      .def("__len__", [](const Path& self) { return self.segments.size(); })
      .def(
          "__bool__", [](const Path& self) { return !self.segments.empty(); },
          "Check whether the vector is nonempty")
      .def("__repr__",
           [](nb::handle self) {
             std::string text = nb::type_name(self.type()).c_str();
             text += "([";
             const Path& path = nb::cast<const Path&>(self);
             for (std::size_t i = 0; i < path.segments.size(); ++i) {
               if (i != 0) text += ", ";
               text += nb::repr(item_to_python(path.segments[i])).c_str();
             }
             text += "])";
             return text;
           })
      .def(
          "__getitem__",
          [](const Path& self, Py_ssize_t index) {
            return item_to_python(self.segments[wrap_index(index, self.segments.size())]);
          },
          nb::sig("def __getitem__(self, arg: int, /) -> str | int"))
      .def(
          "clear", [](Path& self) { self.segments.clear(); }, "Remove all items from list.")
      .def(nb::init<const Path&>(), "Copy constructor")
      .def(
          "__init__",
          [](Path* self, nb::iterable values) {
            Path path;
            for (nb::handle value : values) {
              std::optional<sysml::PathSegment> item = path_item(value);
              if (!item) throw std::runtime_error("bad cast");
              path.segments.push_back(*std::move(item));
            }
            new (self) Path(std::move(path));
          },
          nb::sig("def __init__(self, arg: collections.abc.Iterable[str | int], /) -> None"),
          "Construct from an iterable object")
      .def(
          "append", [](Path& self, nb::handle value) { self.segments.push_back(path_item_or_next(value)); },
          nb::sig("def append(self, arg: str | int, /) -> None"), "Append `arg` to the end of the list.")
      .def(
          "insert",
          [](Path& self, Py_ssize_t index, nb::handle value) {
            sysml::PathSegment item = path_item_or_next(value);
            const auto size = static_cast<Py_ssize_t>(self.segments.size());
            if (index < 0) index += size;
            if (index < 0 || index > size) throw nb::index_error();
            self.segments.insert(self.segments.begin() + index, std::move(item));
          },
          nb::sig("def insert(self, arg0: int, arg1: str | int, /) -> None"),
          "Insert object `arg1` before index `arg0`.")
      .def(
          "pop",
          [](Path& self, Py_ssize_t index) {
            const std::size_t at = wrap_index(index, self.segments.size());
            nb::object item = item_to_python(self.segments[at]);
            self.segments.erase(self.segments.begin() + static_cast<std::ptrdiff_t>(at));
            return item;
          },
          nb::arg("index") = -1, nb::sig("def pop(self, index: int = -1) -> str | int"),
          "Remove and return item at `index` (default last).")
      .def(
          "extend",
          [](Path& self, const Path& other) {
            const auto copy = other.segments;  // `other` may be `self`
            self.segments.insert(self.segments.end(), copy.begin(), copy.end());
          },
          "Extend `self` by appending elements from `arg`.")
      .def(
          "__setitem__",
          [](Path& self, Py_ssize_t index, nb::handle value) {
            sysml::PathSegment item = path_item_or_next(value);
            self.segments[wrap_index(index, self.segments.size())] = std::move(item);
          },
          nb::sig("def __setitem__(self, arg0: int, arg1: str | int, /) -> None"))
      .def("__delitem__",
           [](Path& self, Py_ssize_t index) {
             self.segments.erase(self.segments.begin() +
                                 static_cast<std::ptrdiff_t>(wrap_index(index, self.segments.size())));
           })
      .def("__getitem__",
           [](const Path& self, const nb::slice& slice) {
             auto [start, stop, step, length] = slice.compute(self.segments.size());
             Path result;
             for (std::size_t i = 0; i < length; ++i, start += step) {
               result.segments.push_back(self.segments[static_cast<std::size_t>(start)]);
             }
             return result;
           })
      .def("__setitem__",
           [](Path& self, const nb::slice& slice, const Path& value) {
             auto [start, stop, step, length] = slice.compute(self.segments.size());
             if (length != value.segments.size()) {
               throw nb::index_error(
                   "The left and right hand side of the slice assignment have mismatched sizes!");
             }
             const auto copy = value.segments;
             for (std::size_t i = 0; i < length; ++i, start += step) {
               self.segments[static_cast<std::size_t>(start)] = copy[i];
             }
           })
      .def("__delitem__",
           [](Path& self, const nb::slice& slice) {
             auto [start, stop, step, length] = slice.compute(self.segments.size());
             if (length == 0) return;
             // Remove from the back so that earlier positions stay where the slice put them.
             std::vector<std::size_t> positions;
             for (std::size_t i = 0; i < length; ++i, start += step)
               positions.push_back(static_cast<std::size_t>(start));
             std::sort(positions.rbegin(), positions.rend());
             for (std::size_t at : positions)
               self.segments.erase(self.segments.begin() + static_cast<std::ptrdiff_t>(at));
           })
      .def(
          "__eq__", [](const Path& a, const Path& b) { return a.segments == b.segments; }, nb::is_operator(),
          nb::sig("def __eq__(self, arg: object, /) -> bool"))
      .def(
          "__ne__", [](const Path& a, const Path& b) { return a.segments != b.segments; }, nb::is_operator(),
          nb::sig("def __ne__(self, arg: object, /) -> bool"))
      .def(
          "__contains__",
          [](const Path& self, nb::handle value) {
            sysml::PathSegment item = path_item_or_next(value);
            return std::find(self.segments.begin(), self.segments.end(), item) != self.segments.end();
          },
          nb::sig("def __contains__(self, arg: str | int, /) -> bool"))
      .def(
          "__contains__", [](const Path&, nb::handle) { return false; }, nb::arg("arg").none(),
          nb::sig("def __contains__(self, arg: object, /) -> bool"))
      .def(
          "count",
          [](const Path& self, nb::handle value) {
            sysml::PathSegment item = path_item_or_next(value);
            return std::count(self.segments.begin(), self.segments.end(), item);
          },
          nb::sig("def count(self, arg: str | int, /) -> int"), "Return number of occurrences of `arg`.")
      .def(
          "remove",
          [](Path& self, nb::handle value) {
            sysml::PathSegment item = path_item_or_next(value);
            auto it = std::find(self.segments.begin(), self.segments.end(), item);
            if (it == self.segments.end()) throw nb::value_error();
            self.segments.erase(it);
          },
          nb::sig("def remove(self, arg: str | int, /) -> None"), "Remove first occurrence of `arg`.");
  nb::implicitly_convertible<nb::iterable, Path>();
  replace_iterator(cls, "str | int");
  cls.def("__str__", [](const Path& self) {
    fmt::memory_buffer text;
    sysml::write_path(text, self);
    return nb::str(text.data(), text.size());
  });
  cls.def_prop_rw(
      "to_owning_membership", [](const Path& self) { return self.to_owning_membership; },
      [](Path& self, nb::handle value) {
        if (!PyBool_Check(value.ptr())) throw nb::next_overload();
        self.to_owning_membership = value.ptr() == Py_True;
      },
      nb::for_setter(nb::sig("def to_owning_membership(self, arg: bool, /) -> None")),
      R"doc(
        When true, the path is to the owning membership of the element the segments would resolve to.

        This is a flag rather than a segment because owning memberships can effectively only ever be the
        last segment; formatting adds the suffix "/owningMembership". Set it only when all the segments are
        names, because owning memberships of elements without qualified names are encoded purely with
        indices.
      )doc");
}

}  // namespace

void bind_qualified_names(nb::module_& core) {
  bind_qualified_name<sysml::QualifiedName>(core, "QualifiedName", "str", R"doc(
        A sequence of qualified name segments that stringifies with unrestricted names as needed.

        Unlike a string, this allows querying the segments of a qualified name without parsing it
        again, and it is cheaper to construct because string conversion is performed only when needed.
      )doc")
      .def("__str__", [](const sysml::QualifiedName& self) {
        fmt::memory_buffer text;
        sysml::write_qualified_name(text, self);
        return nb::str(text.data(), text.size());
      });
  bind_path(core);
}

}  // namespace norvex::py
