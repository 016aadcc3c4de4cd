// The Python classes `VisitAction`, `LazyIterator`, `Stream` and `ContainerView`.
#include "shared/type_erasure/views.hpp"

#include <fmt/format.h>
#include <nanobind/stl/function.h>
#include <nanobind/stl/optional.h>

#include <algorithm>
#include <cstdio>

#include "binders.hpp"

namespace norvex::py {

namespace vtables {

void check_types(const ViewOps& ops, const std::type_info& owner, std::string_view owner_name,
                 const std::type_info& range, std::string_view range_name, std::source_location location) {
  if (*ops.owner_type != owner) {
    fmt::print(stderr, "{}:{}: Miscompiled self type: runtime != static with:\n    {} != {}",
               location.file_name(), location.line(), ops.owner_name, owner_name);
  }
  if (*ops.range_type != range) {
    fmt::print(stderr, "{}:{}: Miscompiled value type: runtime != static with:\n    {} != {}",
               location.file_name(), location.line(), ops.range_name, range_name);
  }
}

}  // namespace vtables

std::optional<std::uint64_t> normalize_index(std::int64_t index, std::uint64_t size) noexcept {
  const std::int64_t signed_size = static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX));
  const std::int64_t normalized = index < 0 ? index + signed_size : index;
  if (normalized < 0 || normalized >= signed_size) return std::nullopt;
  return static_cast<std::uint64_t>(normalized);
}

std::string unique_suffix(std::string_view type_name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : type_name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return fmt::format("{:016x}", hash);
}

void ContainerIteratorState::advance(bool reversed) {
  const std::uint64_t size = ops->size(owner);
  if (!reversed && position < size) {
    current = ops->getitem(owner, position++, policy);
  } else if (reversed && position != 0 && position - 1 < size) {
    current = ops->getitem(owner, --position, policy);
  } else {
    current.reset();
    done = true;
  }
}

nb::object ContainerIteratorState::next(bool reversed) {
  if (first) {
    first = false;
  } else if (!done) {
    advance(reversed);
  }
  if (done || !current) {
    done = true;
    current.reset();
    throw nb::stop_iteration();
  }
  return *current;
}

VisitAction to_visit_action(nb::handle result) {
  if (result.is_none() || result.ptr() == Py_True) return VisitAction::Continue;
  if (result.ptr() == Py_False) return VisitAction::Stop;
  VisitAction action{};
  if (!nb::try_cast(result, action, false)) throw std::runtime_error("bad cast");
  return action;
}

namespace {

// The Python visitor as the native callback of `for_each`: `None` and `True` and
// `VisitAction.Continue` go on, `False` and `VisitAction.Stop` stop, anything else is a bad cast.
Visitor make_visitor(std::optional<nb::callable> callable) {
  if (!callable) return {};
  return [callable = std::move(*callable)](nb::object item) {
    nb::gil_scoped_acquire gil;
    return to_visit_action(callable(std::move(item))) == VisitAction::Continue;
  };
}

std::int64_t clamp_bound(std::int64_t bound, std::uint64_t size) {
  const std::int64_t signed_size = static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX));
  if (bound < 0) bound += signed_size;
  return std::clamp<std::int64_t>(bound, 0, signed_size);
}

// The item at a normalised index, none when it falls outside the view.
std::optional<nb::object> item_at(const ContainerView& view, std::int64_t index) {
  const std::optional<std::uint64_t> position = normalize_index(index, view.ops->size(view.owner));
  if (!position) return std::nullopt;
  return view.ops->getitem(view.owner, *position, view.policy);
}

constexpr const char* at_notes = R"doc(

    Notes:
        * Has complexity O(n) so should be used sparingly.
        * Only positive indices are allowed since size is unknown.
    )doc";

}  // namespace

void bind_lazy_iterator(nb::module_& core) {
  nb::enum_<VisitAction>(core, "VisitAction", "A strongly typed explicit visitation operation")
      .value("Continue", VisitAction::Continue, "Continue visitation")
      .value("Stop", VisitAction::Stop, "Stop visitation");

  static const std::string at_doc =
      std::string(
          "\n    Get value at index. This is computed lazily. Returns ``None`` for out of bounds index.") +
      at_notes;
  static const std::string getitem_doc =
      std::string(
          "\n    Get value at index, This is computed lazily. Throws ``IndexError`` on out of bounds.") +
      at_notes;

  nb::class_<Visitable>(core, "LazyIterator", nb::sig("class LazyIterator(typing.Generic[T])"),
                        nb::is_generic(),
                        R"doc(
    A base type for all internally-iterated objects.

    Such objects are iterated only through ``for_each`` with a visitor that returns ``None``, a
    ``bool`` or a ``VisitAction``. This allows generating internally iterated sequences on the fly
    with low overhead, for example when combining sequences while traversing a graph.
    )doc")
      .def(
          "at",
          [](const Visitable& self, std::uint64_t index) {
            return self.ops->at(self.owner, index, self.policy);
          },
          nb::sig("def at(self, arg0: int, /) -> T | None"), at_doc.c_str())
      .def(
          "__getitem__",
          [](const Visitable& self, std::uint64_t index) {
            std::optional<nb::object> item = self.ops->at(self.owner, index, self.policy);
            if (!item) throw nb::index_error(fmt::format("Index {} out of bounds", index).c_str());
            return *std::move(item);
          },
          nb::sig("def __getitem__(self, arg0: int, /) -> T"), getitem_doc.c_str())
      .def(
          "empty", [](const Visitable& self) { return self.ops->empty(self.owner); },
          "Check if this range is empty.")
      .def(
          "__bool__", [](const Visitable& self) { return !self.ops->empty(self.owner); },
          "Returns ``True`` if this range is not empty.")
      .def(
          "count", [](const Visitable& self) { return self.ops->count(self.owner); },
          "Count the number of items in this range. This is computed lazily.")
      .def(
          "collect", [](const Visitable& self) { return self.ops->collect(self.owner, self.policy); },
          nb::sig("def collect(self) -> list[T]"), "Collect all items into a ``list``.")
      .def(
          "for_each",
          [](const Visitable& self, std::optional<nb::callable> visitor) {
            self.ops->for_each(self.owner, make_visitor(std::move(visitor)), self.policy);
          },
          nb::arg().none(),
          nb::sig("def for_each(self, arg0: typing.Callable[[T], None | bool | VisitAction], /) -> None"),
          "Lazily visit each item in this range. Visitation is stopped on returning ``False`` or "
          "``VisitAction.Stop``;");

  nb::class_<Stream, Visitable>(core, "Stream", nb::sig("class Stream(LazyIterator[T])"),
                                "A type-erased iterable")
      .def(
          "__iter__",
          [](nb::handle self) {
            const Stream& stream = nb::cast<const Stream&>(self);
            return stream.ops->iterate(self, stream.owner, stream.policy);
          },
          nb::keep_alive<0, 1>(), nb::sig("def __iter__(self) -> typing.Iterator[T]"));

  nb::class_<ContainerView> view(
      core, "ContainerView", nb::sig("class ContainerView(typing.Sequence[T])"), nb::is_generic(),
      "An immutable view into a native random-access container. Implements Sequence protocol.");
  view.def(
          "__contains__",
          [](const ContainerView& self, nb::handle value) {
            return self.ops->find(self.owner, value, 0, UINT64_MAX).has_value();
          },
          nb::arg("value"), nb::sig("def __contains__(self, value: object) -> bool"))
      .def(
          "__getitem__",
          [](const ContainerView& self, std::int64_t index) {
            const std::uint64_t size = self.ops->size(self.owner);
            const std::optional<std::uint64_t> position = normalize_index(index, size);
            if (!position) {
              throw nb::index_error(
                  fmt::format("Index {} is out-of-bounds for container with size {}", index, size).c_str());
            }
            return self.ops->getitem(self.owner, *position, self.policy);
          },
          nb::arg("index"), nb::sig("def __getitem__(self, index: int) -> T"))
      .def(
          "__getitem__",
          [](const ContainerView& self, const nb::slice& slice) {
            return self.ops->getitem_slice(self.owner, slice, self.policy);
          },
          nb::arg("index"), nb::sig("def __getitem__(self, index: slice) -> list[T]"))
      .def(
          "at", [](const ContainerView& self, std::int64_t index) { return item_at(self, index); },
          nb::sig("def at(self, arg0: int, /) -> T | None"), R"doc(
    Get the value at ``index``.

    Returns ``None`` if ``index`` is out-of-bounds.
    )doc")
      .def(
          "at",
          [](const ContainerView& self, std::int64_t index, nb::object fallback) {
            return item_at(self, index).value_or(std::move(fallback));
          },
          nb::arg().none(), nb::arg().none(),
          nb::sig("def at(self, arg0: int, arg1: typing.Any, /) -> T | typing.Any"), R"doc(
    Get the value at ``index``.

    Returns ``arg1`` if ``index`` is out-of-bounds.
    )doc")
      .def(
          "__iter__",
          [](const ContainerView& self) { return self.ops->iterate(self.owner, false, self.policy); },
          nb::sig("def __iter__(self) -> collections.abc.Iterator[T]"))
      .def(
          "__reversed__",
          [](const ContainerView& self) { return self.ops->iterate(self.owner, true, self.policy); },
          nb::sig("def __reversed__(self) -> collections.abc.Iterator[T]"))
      .def("__len__", [](const ContainerView& self) { return self.ops->size(self.owner); })
      .def(
          "__bool__", [](const ContainerView& self) { return self.ops->size(self.owner) != 0; },
          "Whether this container is not empty")
      .def(
          "empty", [](const ContainerView& self) { return self.ops->size(self.owner) == 0; },
          "Whether this container is empty")
      .def(
          "count",
          [](const ContainerView& self, nb::handle value) { return self.ops->count(self.owner, value); },
          nb::arg("value"), nb::sig("def count(self, value: object) -> int"), R"doc(
    Returns the number of ``value`` occurrences in this container
    )doc")
      .def(
          "index",
          [](const ContainerView& self, nb::handle value, std::int64_t start,
             std::optional<std::int64_t> stop) {
            const std::uint64_t size = self.ops->size(self.owner);
            const std::int64_t first = clamp_bound(start, size);
            const std::int64_t last = stop ? clamp_bound(*stop, size) : static_cast<std::int64_t>(size);
            std::optional<std::uint64_t> found;
            if (first < last) found = self.ops->find(self.owner, value, first, last);
            if (!found)
              throw nb::value_error(fmt::format("{} is not in container", nb::repr(value).c_str()).c_str());
            return *found;
          },
          nb::arg("value"), nb::arg("start") = 0, nb::arg("stop").none() = nb::none(),
          nb::sig("def index(self, value: object, start: int = 0, stop: int | None = None) -> int"), R"doc(
    Returns the index of ``value`` in this container.

    Raises ``ValueError`` if ``value`` is not found.
    )doc")
      .def("__str__", [](const ContainerView& self) { return self.ops->str(self.owner); });
  nb::module_::import_("collections.abc").attr("Sequence").attr("register")(view);
}

}  // namespace norvex::py
