// `QualifiedName`: the segments of a qualified name as a mutable Python sequence of str, with nanobind's
// list protocol, an iterator that reads the length at every step (so edits while iterating end or extend
// the walk instead of failing) and `__str__` through the model's name writer, which quotes unrestricted
// names where needed.
#include <fmt/format.h>
#include <nanobind/nanobind.h>
#include <nanobind/stl/bind_vector.h>

#include <cstddef>
#include <optional>
#include <string>

#include "casters/strings.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml/binders.hpp"

namespace norvex::py {

namespace {

template <class T>
struct SequenceIterator {
  nb::object sequence;
  std::size_t position = 0;
  std::optional<typename T::value_type> item;
  bool started = false;
};

template <class T>
nb::object next_item(SequenceIterator<T>& self) {
  const T& values = nb::cast<const T&>(self.sequence);
  if (!self.started) {
    self.started = true;
  } else if (self.item && self.position < values.size()) {
    self.item = values[self.position++];
  } else {
    self.item.reset();
  }
  if (!self.item) throw nb::stop_iteration();
  return nb::cast(*self.item);
}

template <class T>
nb::object make_iterator(nb::handle scope, nb::handle sequence, const char* item_type) {
  if (!nb::type<SequenceIterator<T>>().is_valid()) {
    nb::class_<SequenceIterator<T>>(scope, "Iterator")
        .def("__iter__", [](nb::handle self) { return nb::borrow(self); })
        .def("__next__", &next_item<T>, nb::sig(fmt::format("def __next__(self) -> {}", item_type).c_str()));
  }
  const T& values = nb::cast<const T&>(sequence);
  SequenceIterator<T> state{nb::borrow(sequence)};
  if (!values.empty()) {
    state.item = values[0];
    state.position = 1;
  }
  return nb::cast(std::move(state));
}

// The list protocol of nanobind's `bind_vector`, its iterator replaced by one that follows edits.
template <class T>
nb::class_<T> bind_qualified_name(nb::module_& core, const char* name, const char* item_type,
                                  const char* doc) {
  const std::string signature = fmt::format("class {}(typing.Sequence[{}])", name, item_type);
  nb::class_<T> cls = nb::bind_vector<T>(core, name, nb::sig(signature.c_str()), doc);
  nb::delattr(cls, "__iter__");
  cls.def(
      "__iter__", [cls, item_type](nb::handle self) { return make_iterator<T>(cls, self, item_type); },
      nb::keep_alive<0, 1>(),
      nb::sig(fmt::format("def __iter__(self) -> collections.abc.Iterator[{}]", item_type).c_str()));
  return cls;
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
}

}  // namespace norvex::py
