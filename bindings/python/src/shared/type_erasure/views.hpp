#pragma once

// Native ranges shown to Python without copying them: `LazyIterator` (internally iterated),
// `Stream` (a `LazyIterator` that Python can also iterate) and `ContainerView` (an immutable
// random-access sequence). A view holds the Python object that owns the range and a static table of
// operations for that owner and range type; every operation asks the owner for its current range
// again, so a view never dangles and always shows the current state.
//
// A binder exposes a range by naming a source: the owner type and a stateless getter that returns
// the range from an owner, e.g.
//
//     struct Items { std::span<const int> operator()(Owner& owner) const { return owner.items(); } };
//     make_container_view<Owner, Items>(owner_object, nb::rv_policy::copy);

#include <fmt/format.h>
#include <nanobind/nanobind.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <ranges>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "basic_parser/visitor.hpp"
#include "core/contract.hpp"
#include "core/record_format.hpp"

namespace norvex::py {

namespace nb = nanobind;

// The callback that `for_each` hands to a range: the visitor's answer for one item, true to go on.
// Empty when Python passed `None`.
using Visitor = std::function<bool(nb::object item)>;

// What a Python visitor's answer means: `None`, `True` and `VisitAction.Continue` go on, `False` and
// `VisitAction.Stop` stop; anything else is a bad cast (`RuntimeError`).
VisitAction to_visit_action(nb::handle result);

namespace vtables {

// Storage for one value of T on the stack of an operation, filled through a `MaybeUninitWriter`.
template <class T>
class MaybeUninit {
 public:
  MaybeUninit() noexcept {}
  MaybeUninit(const MaybeUninit&) = delete;
  MaybeUninit& operator=(const MaybeUninit&) = delete;
  ~MaybeUninit() {
    if (init_) std::destroy_at(pointer());
  }

  T& value() {
    const MaybeUninit& self = *this;
    NORVEX_POSTCONDITION(self.init_);
    return *pointer();
  }

 private:
  friend class MaybeUninitWriter;
  T* pointer() noexcept { return std::launder(reinterpret_cast<T*>(storage_)); }

  alignas(T) std::byte storage_[sizeof(T)];
  bool init_ = false;
};

// The type-erased handle through which a getter fills a `MaybeUninit`.
class MaybeUninitWriter {
 public:
  template <class T>
  explicit MaybeUninitWriter(MaybeUninit<T>& target) noexcept
      : storage_(target.storage_, sizeof(T)), type_(typeid(T)), init_(&target.init_) {}

  template <class V>
  void emplace(V&& value) {
    using value_type = std::remove_cvref_t<V>;
    NORVEX_POSTCONDITION(type_ == typeid(value_type) && storage_.size() == sizeof(value_type) && !*init_);
    ::new (static_cast<void*>(storage_.data())) value_type(std::forward<V>(value));
    *init_ = true;
  }

 private:
  std::span<std::byte> storage_;
  std::type_index type_;
  bool* init_;
};

// The first three entries of every table: the owner and range types, and the getter that writes the
// owner's current range into a writer.
struct ViewOps {
  const std::type_info* owner_type;
  const std::type_info* range_type;
  void (*get)(nb::handle owner, MaybeUninitWriter& out);
  std::string_view owner_name;
  std::string_view range_name;
};

struct LazyIteratorOps : ViewOps {
  std::optional<nb::object> (*at)(nb::handle owner, std::uint64_t index, nb::rv_policy policy);
  std::uint64_t (*count)(nb::handle owner);
  bool (*empty)(nb::handle owner);
  nb::list (*collect)(nb::handle owner, nb::rv_policy policy);
  void (*for_each)(nb::handle owner, const Visitor& visitor, nb::rv_policy policy);
  // Null for a plain `LazyIterator`; a `Stream` passes itself, which its iterator keeps alive.
  nb::object (*iterate)(nb::handle stream, nb::handle owner, nb::rv_policy policy);
};

struct ContainerViewOps : ViewOps {
  nb::object (*getitem)(nb::handle owner, std::uint64_t index, nb::rv_policy policy);
  nb::list (*getitem_slice)(nb::handle owner, const nb::slice& slice, nb::rv_policy policy);
  std::uint64_t (*size)(nb::handle owner);
  std::uint64_t (*count)(nb::handle owner, nb::handle value);
  std::optional<std::uint64_t> (*find)(nb::handle owner, nb::handle value, std::uint64_t start,
                                       std::uint64_t stop);
  nb::object (*iterate)(nb::handle owner, bool reversed, nb::rv_policy policy);
  nb::str (*str)(nb::handle owner);
};

// Compares a table's types with the ones a binder expects and reports each mismatch on standard
// error; registration goes on either way.
void check_types(const ViewOps& ops, const std::type_info& owner, std::string_view owner_name,
                 const std::type_info& range, std::string_view range_name,
                 std::source_location location = std::source_location::current());

template <class Owner, class Range>
void check_types(const ViewOps& ops, std::source_location location = std::source_location::current()) {
  check_types(ops, typeid(Owner), detail::typename_getter<Owner>::get(), typeid(Range),
              detail::typename_getter<Range>::get(), location);
}

}  // namespace vtables

// Python `LazyIterator`.
struct Visitable {
  const vtables::LazyIteratorOps* ops;
  nb::object owner;
  nb::rv_policy policy;
};

// Python `Stream`.
struct Stream : Visitable {};

// Python `ContainerView`.
struct ContainerView {
  const vtables::ContainerViewOps* ops;
  nb::object owner;
  nb::rv_policy policy;
};

// The state of a Python iterator over a `ContainerView`.
struct ContainerIteratorState {
  nb::object owner;
  const vtables::ContainerViewOps* ops;
  // The next index going forward; the number of items still to yield going backward.
  std::uint64_t position = 0;
  nb::rv_policy policy;
  std::optional<nb::object> current;
  bool first = true;
  bool done = false;

  void advance(bool reversed);
  nb::object next(bool reversed);
};

// `index` counted from the end when negative; empty when it falls outside `size`.
std::optional<std::uint64_t> normalize_index(std::int64_t index, std::uint64_t size) noexcept;

// A short text unique to a type name, for the names of the per-range iterator classes.
std::string unique_suffix(std::string_view type_name);

// How the items of a range become Python objects and how Python values become items again. A
// binder specialises it for item types with a conversion of their own (model elements share one
// keep-alive block per call in `collect`, given as `block`).
template <class Item>
struct ItemConversion {
  template <class I>
  static nb::object to_python(I&& item, nb::rv_policy policy, nb::handle owner, nb::object& /*block*/) {
    return nb::cast(std::forward<I>(item), policy, owner);
  }

  // Calls `found(item)` with `value` converted to an item; false when it does not convert.
  template <class F>
  static bool with_item(nb::handle value, F&& found) {
    nb::detail::make_caster<Item> caster;
    nb::detail::cleanup_list cleanup(nullptr);
    const bool converted = caster.from_python(
        value, nb::detail::cast_flags::convert | nb::detail::cast_flags::none_disallowed, &cleanup);
    if (!converted) {
      PyErr_Clear();
      cleanup.release();
      return false;
    }
    std::forward<F>(found)(caster.operator Item&());
    cleanup.release();
    return true;
  }

  static void append_text(fmt::memory_buffer& out, const Item& item, nb::handle converted) {
    if constexpr (fmt::is_formattable<Item>::value) {
      fmt::format_to(std::back_inserter(out), "{}", item);
    } else {
      const nb::str text = nb::str(converted);
      out.append(std::string_view(text.c_str()));
    }
  }
};

namespace detail {

template <class Owner, class Get>
using range_of = std::invoke_result_t<const Get&, Owner&>;

template <class Owner, class Get>
void get_range(nb::handle owner, vtables::MaybeUninitWriter& out) {
  Owner* native = nullptr;
  if (!nb::try_cast<Owner*>(owner, native) || native == nullptr) {
    throw std::runtime_error(fmt::format("Internal error: could not cast {} to {}", nb::repr(owner).c_str(),
                                         norvex::detail::typename_getter<Owner>::get()));
  }
  out.emplace(Get{}(*native));
}

// Reads the owner's current range into storage on the stack and hands it to `f`.
template <class Owner, class Get, class F>
decltype(auto) with_range(nb::handle owner, F&& f) {
  using Range = range_of<Owner, Get>;
  vtables::MaybeUninit<Range> storage;
  vtables::MaybeUninitWriter writer(storage);
  get_range<Owner, Get>(owner, writer);
  return std::forward<F>(f)(storage.value());
}

// The item type of a range: its own `item_type` for ranges that only iterate internally, else the
// type its iterators yield.
template <class Range>
struct item_type {
  using type = std::remove_cvref_t<std::ranges::range_reference_t<Range>>;
};
template <class Range>
requires requires { typename Range::item_type; }
struct item_type<Range> {
  using type = typename Range::item_type;
};
template <class Range>
using item_of = typename item_type<Range>::type;

// Visits the items in order until `f` returns false; ranges that iterate themselves offer `visit`.
template <class Range, class F>
void visit_range(Range& range, F&& f) {
  if constexpr (requires { range.visit(f); }) {
    range.visit(f);
  } else {
    for (auto&& item : range) {
      if (!f(std::forward<decltype(item)>(item))) break;
    }
  }
}

// The Python class of iterators over ranges of one type, made on first use under `scope` and named
// `<prefix>_<text unique to the range type><suffix>`.
template <class State, class Next>
nb::handle iterator_class(nb::handle scope, std::string_view prefix, std::string_view range_name,
                          std::string_view suffix, Next next) {
  nb::handle type = nb::type<State>();
  if (!type.is_valid()) {
    const std::string name = fmt::format("{}_{}{}", prefix, unique_suffix(range_name), suffix);
    nb::class_<State>(scope, name.c_str())
        .def("__iter__", [](nb::handle self) { return nb::borrow(self); })
        .def("__next__", next);
    type = nb::type<State>();
  }
  return type;
}

template <class Range, bool Reversed>
struct SpanIterator : ContainerIteratorState {};

// A Python iterator over a `Stream`: the range it walks lives with it, so its position stays valid.
template <class Range>
struct StreamIterator {
  nb::object stream;
  nb::object owner;
  nb::rv_policy policy;
  std::unique_ptr<Range> range;
  std::ranges::iterator_t<Range> position;
  std::ranges::sentinel_t<Range> end;
};

}  // namespace detail

// The operations of a `LazyIterator` (or a `Stream`, when `IsStream`) over the range that `Get`
// returns from an `Owner`.
template <class Owner, class Get, bool IsStream = false>
struct LazyIteratorTable {
  using Range = detail::range_of<Owner, Get>;
  using Item = detail::item_of<Range>;
  using Conversion = ItemConversion<Item>;

  static std::optional<nb::object> at(nb::handle owner, std::uint64_t index, nb::rv_policy policy) {
    return detail::with_range<Owner, Get>(owner, [&](Range& range) {
      std::optional<nb::object> result;
      std::uint64_t position = 0;
      nb::object block;
      detail::visit_range(range, [&](auto&& item) {
        if (position++ != index) return true;
        result = Conversion::to_python(std::forward<decltype(item)>(item), policy, owner, block);
        return false;
      });
      return result;
    });
  }

  static std::uint64_t count(nb::handle owner) {
    return detail::with_range<Owner, Get>(owner, [](Range& range) {
      std::uint64_t items = 0;
      detail::visit_range(range, [&](auto&&) {
        ++items;
        return true;
      });
      return items;
    });
  }

  static bool empty(nb::handle owner) {
    return detail::with_range<Owner, Get>(owner, [](Range& range) {
      bool any = false;
      detail::visit_range(range, [&](auto&&) {
        any = true;
        return false;
      });
      return !any;
    });
  }

  static nb::list collect(nb::handle owner, nb::rv_policy policy) {
    return detail::with_range<Owner, Get>(owner, [&](Range& range) {
      nb::list items;
      nb::object block;
      detail::visit_range(range, [&](auto&& item) {
        items.append(Conversion::to_python(std::forward<decltype(item)>(item), policy, owner, block));
        return true;
      });
      return items;
    });
  }

  static void for_each(nb::handle owner, const Visitor& visitor, nb::rv_policy policy) {
    if constexpr (requires { Conversion::snapshot_for_each; }) {
      // The visitor may edit the owner; walking a copy of the items keeps the walk off storage that
      // the edit moves or frees.
      std::vector<Item> items = detail::with_range<Owner, Get>(owner, [](Range& range) {
        std::vector<Item> copied;
        detail::visit_range(range, [&](auto&& item) {
          copied.push_back(std::forward<decltype(item)>(item));
          return true;
        });
        return copied;
      });
      nb::object block;
      for (Item& item : items) {
        if (!visitor) throw std::runtime_error("bad function call");
        if (!visitor(Conversion::to_python(item, policy, owner, block))) break;
      }
      return;
    }
    detail::with_range<Owner, Get>(owner, [&](Range& range) {
      detail::visit_range(range, [&](auto&& item) {
        if (!visitor) throw std::runtime_error("bad function call");
        nb::object block;
        return visitor(Conversion::to_python(std::forward<decltype(item)>(item), policy, owner, block));
      });
      return 0;
    });
  }

  static nb::object next(detail::StreamIterator<Range>& self) {
    if (self.position == self.end) throw nb::stop_iteration();
    nb::object block;
    nb::object item = Conversion::to_python(*self.position, self.policy, self.owner, block);
    ++self.position;
    return item;
  }

  static nb::object iterate(nb::handle stream, nb::handle owner, nb::rv_policy policy) {
    using State = detail::StreamIterator<Range>;
    detail::iterator_class<State>(nb::type<Stream>(), "stream", norvex::detail::typename_getter<Range>::get(),
                                  "", &LazyIteratorTable::next);
    auto range = detail::with_range<Owner, Get>(
        owner, [](Range& current) { return std::make_unique<Range>(std::move(current)); });
    auto begin = std::ranges::begin(*range);
    auto end = std::ranges::end(*range);
    return nb::cast(State{nb::borrow(stream), nb::borrow(owner), policy, std::move(range), begin, end},
                    nb::rv_policy::move);
  }

  // Only streams iterate from Python, so only their ranges need iterators of their own.
  static constexpr auto iterate_entry() {
    if constexpr (IsStream) {
      return &iterate;
    } else {
      return static_cast<decltype(vtables::LazyIteratorOps::iterate)>(nullptr);
    }
  }

  static inline const vtables::LazyIteratorOps ops{
      {&typeid(Owner), &typeid(Range), &detail::get_range<Owner, Get>,
       norvex::detail::typename_getter<Owner>::get(), norvex::detail::typename_getter<Range>::get()},
      &at,
      &count,
      &empty,
      &collect,
      &for_each,
      iterate_entry()};
};

// The operations of a `ContainerView` over the random-access range that `Get` returns from an `Owner`.
template <class Owner, class Get>
struct ContainerViewTable {
  using Range = detail::range_of<Owner, Get>;
  using Item = detail::item_of<Range>;
  using Conversion = ItemConversion<Item>;
  static_assert(std::ranges::random_access_range<Range> && std::ranges::sized_range<Range>);

  static nb::object getitem(nb::handle owner, std::uint64_t index, nb::rv_policy policy) {
    return detail::with_range<Owner, Get>(owner, [&](Range& range) {
      nb::object block;
      return Conversion::to_python(std::ranges::begin(range)[static_cast<std::ptrdiff_t>(index)], policy,
                                   owner, block);
    });
  }

  static nb::list getitem_slice(nb::handle owner, const nb::slice& slice, nb::rv_policy policy) {
    return detail::with_range<Owner, Get>(owner, [&](Range& range) {
      const auto [start, stop, step, length] = slice.compute(std::ranges::size(range));
      nb::list items;
      Py_ssize_t index = start;
      for (std::size_t i = 0; i < length; ++i, index += step) {
        nb::object block;
        items.append(Conversion::to_python(std::ranges::begin(range)[index], policy, owner, block));
      }
      return items;
    });
  }

  static std::uint64_t size(nb::handle owner) {
    return detail::with_range<Owner, Get>(
        owner, [](Range& range) { return std::uint64_t(std::ranges::size(range)); });
  }

  static std::uint64_t count(nb::handle owner, nb::handle value) {
    return detail::with_range<Owner, Get>(owner, [&](Range& range) {
      std::uint64_t matches = 0;
      Conversion::with_item(value, [&](const Item& wanted) {
        for (auto&& item : range) matches += item == wanted ? 1 : 0;
      });
      return matches;
    });
  }

  static std::optional<std::uint64_t> find(nb::handle owner, nb::handle value, std::uint64_t start,
                                           std::uint64_t stop) {
    return detail::with_range<Owner, Get>(owner, [&](Range& range) {
      std::optional<std::uint64_t> found;
      const std::uint64_t end = std::min<std::uint64_t>(stop, std::ranges::size(range));
      Conversion::with_item(value, [&](const Item& wanted) {
        for (std::uint64_t i = start; i < end; ++i) {
          if (std::ranges::begin(range)[static_cast<std::ptrdiff_t>(i)] == wanted) {
            found = i;
            return;
          }
        }
      });
      return found;
    });
  }

  template <bool Reversed>
  static nb::object next(detail::SpanIterator<Range, Reversed>& self) {
    return self.next(Reversed);
  }

  static nb::object iterate(nb::handle owner, bool reversed, nb::rv_policy policy) {
    const std::string_view name = norvex::detail::typename_getter<Range>::get();
    ContainerIteratorState state{nb::borrow(owner), &ops, 0, policy, std::nullopt, true, false};
    if (reversed) {
      using State = detail::SpanIterator<Range, true>;
      detail::iterator_class<State>(nb::type<ContainerView>(), "span", name, "_rev",
                                    &ContainerViewTable::next<true>);
      state.position = size(owner);
      state.advance(true);
      return nb::cast(State{std::move(state)}, nb::rv_policy::move);
    }
    using State = detail::SpanIterator<Range, false>;
    detail::iterator_class<State>(nb::type<ContainerView>(), "span", name, "",
                                  &ContainerViewTable::next<false>);
    state.advance(false);
    return nb::cast(State{std::move(state)}, nb::rv_policy::move);
  }

  static nb::str str(nb::handle owner) {
    return detail::with_range<Owner, Get>(owner, [&](Range& range) {
      fmt::memory_buffer out;
      out.push_back('[');
      bool first = true;
      for (auto&& item : range) {
        if (!first) out.append(std::string_view(", "));
        first = false;
        nb::object block;
        nb::object converted;
        if constexpr (!fmt::is_formattable<Item>::value) {
          converted = Conversion::to_python(item, nb::rv_policy::copy, owner, block);
        }
        Conversion::append_text(out, item, converted);
      }
      out.push_back(']');
      return nb::str(out.data(), out.size());
    });
  }

  static inline const vtables::ContainerViewOps ops{
      {&typeid(Owner), &typeid(Range), &detail::get_range<Owner, Get>,
       norvex::detail::typename_getter<Owner>::get(), norvex::detail::typename_getter<Range>::get()},
      &getitem,
      &getitem_slice,
      &size,
      &count,
      &find,
      &iterate,
      &str};
};

template <class Owner, class Get>
nb::object make_lazy_iterator(nb::handle owner, nb::rv_policy policy) {
  return nb::cast(Visitable{&LazyIteratorTable<Owner, Get>::ops, nb::borrow(owner), policy},
                  nb::rv_policy::move);
}

template <class Owner, class Get>
nb::object make_stream(nb::handle owner, nb::rv_policy policy) {
  return nb::cast(Stream{{&LazyIteratorTable<Owner, Get, true>::ops, nb::borrow(owner), policy}},
                  nb::rv_policy::move);
}

template <class Owner, class Get>
nb::object make_container_view(nb::handle owner, nb::rv_policy policy) {
  return nb::cast(ContainerView{&ContainerViewTable<Owner, Get>::ops, nb::borrow(owner), policy},
                  nb::rv_policy::move);
}

}  // namespace norvex::py
