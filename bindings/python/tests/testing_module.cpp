// The test-only extension module `_norvex_testing`: small native owners and functions through which
// the Python tests reach the module frame's views, casters, keep-alive blocks and locks before the
// parts that really use them exist. Built with the tests, never installed.
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ranges>
#include <shared_mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "casters/strings.hpp"
#include "casters/uuid.hpp"
#include "core/intrusive_refcount.hpp"
#include "languageserver.documents/text_documents.hpp"
#include "module_frame.hpp"
#include "py_model/testing_properties.hpp"
#include "shared/cst.hpp"
#include "shared/locks.hpp"
#include "shared/refcount_block.hpp"
#include "shared/type_erasure/views.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/element_children.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml/conversion.hpp"
#include "sysml/guards.hpp"
#include "sysml/metaclass_classes.hpp"
#include "sysml/model_views.hpp"
#include "sysml/trampolines.hpp"
#include "testing_rows.hpp"
#include "tree_sitter/languages.hpp"

namespace nb = nanobind;
namespace py = norvex::py;

namespace {

// Views ---------------------------------------------------------------------------------------------

// An owner of a growable list of numbers and a countdown that iterates itself.
struct Numbers {
  std::vector<std::int64_t> items;
  std::int64_t countdown = 0;
};

struct NumberItems {
  std::span<const std::int64_t> operator()(Numbers& owner) const { return owner.items; }
};

// A range that only iterates internally, as graph walks do.
struct Countdown {
  using item_type = std::int64_t;
  std::int64_t from;
  template <class F>
  void visit(F&& f) const {
    for (std::int64_t i = from; i > 0; --i) {
      if (!f(i)) return;
    }
  }
};

struct CountdownItems {
  Countdown operator()(Numbers& owner) const { return {owner.countdown}; }
};

// Keep-alive blocks -------------------------------------------------------------------------------------

int destroyed_documents = 0;

struct TestDocument;

struct TestElement {
  TestDocument* document;
  std::int64_t index;
};

struct TestDocument : norvex::AtomicIntrusiveBase {
  explicit TestDocument(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) elements.push_back({this, i});
  }
  ~TestDocument() override { ++destroyed_documents; }
  std::vector<TestElement> elements;
};

norvex::Ref<norvex::AtomicIntrusiveBase> document_ref(TestDocument* document) {
  return norvex::Ref<norvex::AtomicIntrusiveBase>(norvex::share_ref, document);
}

struct DocumentElements {
  auto operator()(TestDocument& owner) const {
    return std::views::transform(owner.elements, [](TestElement& element) { return &element; });
  }
};

// Locks ----------------------------------------------------------------------------------------------

// The native side of a lock-protected value, with the reader-writer lock or the no-op lock.
struct ProtectedValue {
  std::shared_mutex mutex;
  norvex::noop_mutex noop;
};

// Holds a lock on a thread of its own until told to release it, or until a deadline passes, so a
// test can watch another thread wait for the lock.
class LockHolder {
 public:
  explicit LockHolder(const py::SharedMutexPtr& mutex) : lock_(mutex.lock) {}
  ~LockHolder() {
    release();
    if (thread_.joinable()) thread_.join();
  }

  void hold(double deadline_seconds) {
    thread_ = std::thread([this, deadline_seconds] {
      lock_.lock();
      std::unique_lock guard(state_mutex_);
      held_ = true;
      changed_.notify_all();
      changed_.wait_for(guard, std::chrono::duration<double>(deadline_seconds), [this] { return released_; });
      lock_.unlock();
    });
    nb::gil_scoped_release release;
    std::unique_lock guard(state_mutex_);
    changed_.wait(guard, [this] { return held_; });
  }

  void release() {
    std::lock_guard guard(state_mutex_);
    released_ = true;
    changed_.notify_all();
  }

  void join() {
    nb::gil_scoped_release release;
    if (thread_.joinable()) thread_.join();
  }

 private:
  norvex::SharedMutexRef lock_;
  std::thread thread_;
  std::mutex state_mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// CST ---------------------------------------------------------------------------------------------

// One parser and the tree of its latest parse; a new parse frees the previous tree.
class CstFixture {
 public:
  explicit CstFixture(const std::string& language) {
    const TSLanguage* grammar = language == "sysml" ? tree_sitter_sysml() : tree_sitter_kerml();
    parser_.set_language(tree_sitter::LanguageRef(grammar));
  }

  void parse(const std::string& text) {
    tree_.reset();
    tree_ = parser_.parse_string(text);
    if (!tree_) throw std::runtime_error("parse failed");
  }

  py::CstNode root() const { return py::CstNode(checked_tree().root_node()); }

  // Every node in pre-order.
  std::vector<py::CstNode> nodes() const {
    std::vector<py::CstNode> result;
    tree_sitter::TreeCursor cursor(checked_tree().root_node());
    for (;;) {
      result.emplace_back(cursor.current_node());
      if (cursor.goto_first_child() || cursor.goto_next_sibling()) continue;
      for (;;) {
        if (!cursor.goto_parent()) return result;
        if (cursor.goto_next_sibling()) break;
      }
    }
  }

 private:
  const tree_sitter::Tree& checked_tree() const {
    if (!tree_) throw std::runtime_error("nothing parsed yet");
    return *tree_;
  }

  tree_sitter::Parser parser_;
  std::optional<tree_sitter::Tree> tree_;
};

// Module frame -----------------------------------------------------------------------------------------

std::string failure_message;

void build_failing_with_exception(nb::module_& module) {
  module.def_submodule("sub");
  throw std::runtime_error(failure_message);
}

void build_failing_with_python_error(nb::module_& module) {
  module.def_submodule("sub");
  nb::module_::import_(failure_message.c_str());
}

PyModuleDef failing_definition = {
    PyModuleDef_HEAD_INIT, "_norvex_failing", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

// Elements convert to their one Python wrapper; `collect` shares one block for all of them.
template <>
struct norvex::py::ItemConversion<TestElement*> {
  static nb::object to_python(TestElement* element, nb::rv_policy, nb::handle, nb::object& block) {
    return py::wrap_in_block(element, block, [&] { return document_ref(element->document); });
  }

  template <class F>
  static bool with_item(nb::handle value, F&& found) {
    TestElement* element = nullptr;
    if (!nb::try_cast<TestElement*>(value, element) || element == nullptr) return false;
    std::forward<F>(found)(element);
    return true;
  }

  static void append_text(fmt::memory_buffer& out, TestElement* const& element, nb::handle) {
    fmt::format_to(std::back_inserter(out), "element {}", element->index);
  }
};

namespace {

// Model elements --------------------------------------------------------------------------------------

// Collects a node and all its descendants through the untyped child visit.
struct Descendants final : norvex::AstNodeVisitor<norvex::BasicAstNode> {
  std::vector<norvex::BasicAstNode*> nodes;
  norvex::VisitAction visit(std::span<norvex::BasicAstNode* const> children) override {
    for (norvex::BasicAstNode* child : children) {
      nodes.push_back(child);
      Descendants nested;
      child->do_visit(nested);
      nodes.insert(nodes.end(), nested.nodes.begin(), nested.nodes.end());
    }
    return norvex::VisitAction::Continue;
  }
  norvex::VisitAction visit_typed(std::span<const std::uint8_t>,
                                  std::span<norvex::BasicAstNode* const> children) override {
    return visit(children);
  }
};

// The direct children of an element, as the item range of a lazy view.
struct ChildElements {
  using item_type = norvex::NodeRef<norvex::sysml::Element>;
  const norvex::sysml::Element* owner;

  template <class F>
  void visit(F&& f) const {
    norvex::sysml::for_each_child(*owner, [&](norvex::sysml::Types, norvex::sysml::Element* child) {
      return f(item_type(*child)) ? norvex::VisitAction::Continue : norvex::VisitAction::Stop;
    });
  }
};

struct ChildrenOf {
  ChildElements operator()(norvex::sysml::Element& owner) const { return ChildElements{&owner}; }
};

void set_variation_or_ignore(norvex::sysml::Element& element, bool value) {
  (void)norvex::sysml::try_set_is_variation(element, value);
}

// A value class with a bool data member, as the interpreter's reports have.
struct Report {
  bool fatal = false;
};

// An accessor value over one element: what an accessor getter hands out, owning nothing of the model.
struct NameAccessor {
  norvex::sysml::Element* element;
  std::optional<std::string> name() const {
    auto declared = element->declared_name();
    if (!declared) return std::nullopt;
    return std::string(declared->view());
  }
};

NameAccessor name_accessor(norvex::sysml::Element& element) { return NameAccessor{&element}; }

std::span<norvex::sysml::Element* const> client_elements(const norvex::sysml::Dependency& dependency) {
  return dependency.clients().elements();
}

struct Clients {
  std::span<norvex::sysml::Element* const> operator()(norvex::sysml::Dependency& dependency) const {
    return client_elements(dependency);
  }
};

// A method with a flag and a text argument whose result is an element.
norvex::sysml::Element* rename_and_owner(norvex::sysml::Element& element, bool rename, std::string name) {
  if (rename) element.set_declared_name(norvex::StringID(name));
  return element.owner().get();
}

void clear_name(norvex::sysml::Element& element) { element.set_declared_name(std::nullopt); }

std::vector<norvex::sysml::Types> kinds_of(const std::vector<std::uint8_t>& ids) {
  std::vector<norvex::sysml::Types> kinds;
  for (std::uint8_t id : ids) kinds.push_back(static_cast<norvex::sysml::Types>(id));
  return kinds;
}

}  // namespace

std::optional<std::string> norvex::py::testing_rows::renamed(const norvex::sysml::Element& element,
                                                             bool upper, std::optional<std::string> suffix) {
  const auto declared = element.declared_name();
  if (!declared) return std::nullopt;
  std::string name(declared->view());
  if (upper) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return suffix ? name + *suffix : name;
}

NB_MODULE(_norvex_testing, m) {
  nb::module_::import_("norvex.core");

  // The test-only rows, on the model classes of norvex.core.
  py::generated::bind_model_testing_properties_0(m);
  py::generated::bind_model_testing_properties_1(m);
  py::generated::bind_model_testing_properties_2(m);
  py::generated::bind_model_testing_properties_3(m);

  nb::class_<Numbers>(m, "Numbers")
      .def(nb::init<>())
      .def_rw("items", &Numbers::items)
      .def_rw("countdown", &Numbers::countdown)
      .def("view",
           [](nb::handle self) {
             return py::make_container_view<Numbers, NumberItems>(self, nb::rv_policy::copy);
           })
      .def("lazy",
           [](nb::handle self) {
             return py::make_lazy_iterator<Numbers, NumberItems>(self, nb::rv_policy::copy);
           })
      .def("stream",
           [](nb::handle self) { return py::make_stream<Numbers, NumberItems>(self, nb::rv_policy::copy); })
      .def("countdown_lazy", [](nb::handle self) {
        return py::make_lazy_iterator<Numbers, CountdownItems>(self, nb::rv_policy::copy);
      });
  m.def("view_of", [](nb::handle owner) {
    return py::make_container_view<Numbers, NumberItems>(owner, nb::rv_policy::copy);
  });
  m.def("check_view_types", [](bool matching) {
    const auto& ops = py::ContainerViewTable<Numbers, NumberItems>::ops;
    if (matching) {
      py::vtables::check_types<Numbers, std::span<const std::int64_t>>(ops);
    } else {
      py::vtables::check_types<TestDocument, std::span<const double>>(ops);
    }
  });

  nb::class_<TestElement>(m, "TestElement").def_ro("index", &TestElement::index);
  nb::class_<TestDocument>(m, "TestDocument")
      .def("element",
           [](TestDocument& self, std::size_t index) {
             nb::object block;
             return py::wrap_in_block(&self.elements.at(index), block, [&] { return document_ref(&self); });
           })
      .def("elements",
           [](nb::handle self) {
             return py::make_container_view<TestDocument, DocumentElements>(self, nb::rv_policy::reference);
           })
      .def("elements_lazy", [](nb::handle self) {
        return py::make_lazy_iterator<TestDocument, DocumentElements>(self, nb::rv_policy::reference);
      });
  m.def("make_document", [](std::int64_t count) {
    auto document = norvex::make_ref<TestDocument>(count);
    nb::object block;
    return py::wrap_in_block(document.get(), block,
                             [&] { return norvex::Ref<norvex::AtomicIntrusiveBase>(document); });
  });
  m.def("destroyed_documents", [] { return destroyed_documents; });

  // The model classes' supplement byte and the model's own subtype test, for comparing with Python's.
  m.def("metaclass_id", [](nb::type_object cls) { return py::metaclass_id_of(cls); });
  m.def("is_model_subtype", [](std::uint8_t kind, std::uint8_t super) {
    return norvex::sysml::is_subtype_of(static_cast<norvex::sysml::Types>(kind),
                                        static_cast<norvex::sysml::Types>(super));
  });
  // The root and every element below it, as wrappers whose keep-alive parent is the document object.
  m.def("model_elements", [](nb::handle document_object) {
    auto& document = nb::cast<norvex::SysMLDocument&>(document_object);
    Descendants all;
    all.nodes.push_back(document.root());
    static_cast<const norvex::BasicAstNode&>(*document.root()).do_visit(all);
    nb::list out;
    for (norvex::BasicAstNode* node : all.nodes) {
      auto* element = static_cast<norvex::sysml::Element*>(node);
      out.append(nb::cast(element, nb::rv_policy::reference_internal, document_object));
    }
    return out;
  });

  // Element conversion: the root through the one conversion (its document object is found or made),
  // the document's reference count, and the children of an element as a lazy view.
  m.def("root_element", [](norvex::SysMLDocument& document) {
    return py::element_to_python(norvex::OptionalNodeRef<norvex::sysml::Element>(document.root()));
  });
  m.def("document_use_count",
        [](norvex::sysml::Element& element) { return element.document()->use_count(); });
  m.def("children", &py::visitable_property_getter<norvex::sysml::Element, ChildrenOf>);
  m.def(
      "to_visit_action", [](nb::handle result) { return py::to_visit_action(result); },
      nb::arg("result").none());

  // Trampolines, as plain functions over elements.
  {
    using norvex::sysml::Element;
    namespace sm = norvex::sysml;
    m.def("owner", &py::element_property_getter<Element, &Element::owner>);
    m.def("declared_name", &py::property_getter<Element, &Element::declared_name>);
    m.def("set_declared_name",
          &py::property_setter<Element, &Element::set_declared_name, std::optional<norvex::StringID>>,
          nb::arg("self"), nb::arg("value").none());
    m.def("set_declared_name_strict",
          &py::property_setter<Element, &Element::set_declared_name, norvex::StringID>);
    m.def("is_variation", &py::bool_property_getter<Element, &sm::is_variation>);
    m.def("set_variation_or_ignore", &py::bool_property_setter<Element, &set_variation_or_ignore>);
    m.def("try_set_is_variation", &py::try_property_setter<Element, &sm::try_set_is_variation>);
    m.def("set_is_variation",
          &py::refusing_property_setter<Element, &sm::try_set_is_variation, "is_variation">);
    m.def(
        "old_declared_name",
        &py::deprecated_property_getter<Element, &Element::declared_name, "old_declared_name is deprecated">);
  }

  // The other trampoline shapes: the bool data-member form, list getters, accessor getters (the result
  // keeps self alive), methods, and an end view over a dependency's clients.
  nb::class_<Report>(m, "Report")
      .def(nb::init<>())
      .def_prop_rw("fatal", &py::bool_property_getter<Report, &Report::fatal>,
                   &py::bool_property_setter<Report, &Report::fatal>);
  nb::class_<NameAccessor>(m, "NameAccessor")
      .def_prop_ro("name", &NameAccessor::name)
      .def_prop_ro("element", [](const NameAccessor& self) {
        return py::element_to_python(norvex::NodeRef<norvex::sysml::Element>(*self.element));
      });
  {
    namespace sm = norvex::sysml;
    m.def("name_accessor", &py::accessor_property_getter<sm::Element, &name_accessor>);
    m.def("client_list", &py::list_property_getter<sm::Dependency, &client_elements>);
    m.def("clients_view", &py::container_view_property_getter<sm::Dependency, Clients>);
    m.def("rename_and_owner", &py::method_trampoline<sm::Element, &rename_and_owner, bool, std::string>);
    m.def("clear_name", &py::method_trampoline<sm::Element, &clear_name>);
  }

  // Views over a namespace's owned members: every member, only parts, and the memberships.
  {
    namespace sm = norvex::sysml;
    m.def("owned_members",
          &py::member_view_getter<sm::Namespace, &sm::Namespace::owned_member, sm::Membership, sm::Element>);
    m.def(
        "owned_parts",
        &py::member_view_getter<sm::Namespace, &sm::Namespace::owned_member, sm::Membership, sm::PartUsage>);
    m.def("owned_memberships",
          &py::member_view_getter<sm::Namespace, &sm::Namespace::owned_member, sm::Membership, sm::Element,
                                  sm::always_true_t, py::PairEnd::relationship>);
  }

  // Edit guards.
  m.def("check_ast_node_type",
        [](nb::handle cls) { return static_cast<std::uint8_t>(py::check_ast_node_type(cls)); });
  m.def("check_owner_alive", [](norvex::sysml::Element& owner) { py::check_owner_alive(owner); });
  m.def("check_ownership", [](norvex::sysml::Element& owner, bool take, norvex::sysml::Element& element) {
    py::check_ownership(owner, take, element);
  });
  m.def("raise_unexpected_type", [](std::uint8_t kind, const std::vector<std::uint8_t>& admitted,
                                    const std::string& what, bool subtypes, const std::string& detail) {
    py::raise_unexpected_type(static_cast<norvex::sysml::Types>(kind), kinds_of(admitted), what, subtypes,
                              detail);
  });
  m.def("kind_name", [](int kind) { return fmt::format("{}", static_cast<norvex::sysml::Types>(kind)); });
  // Releases an element as the document does when it is removed from the model.
  m.def("release", [](norvex::sysml::Element& element) { element.document_ref().release_element(element); });

  // Edits of a namespace's children as the model's containers make them: a new owned part, or the
  // removal of a membership with its subtree.
  m.def("append_part", [](norvex::sysml::Namespace& owner) {
    norvex::sysml::RelatedElementsAdapter adapter(owner, owner.children());
    adapter.emplace_back(norvex::sysml::Types::PartUsage, norvex::sysml::Types::OwningMembership);
  });
  m.def("remove_membership", [](norvex::sysml::Namespace& owner, norvex::sysml::Relationship& membership) {
    norvex::sysml::RelatedElementsAdapter adapter(owner, owner.children());
    adapter.erase_relationship(membership);
  });

  m.def("make_shared_mutex", [](nb::object value, bool multithreaded) {
    auto holder = std::make_shared<ProtectedValue>();
    const norvex::SharedMutexRef lock =
        multithreaded ? norvex::SharedMutexRef(holder->mutex) : norvex::SharedMutexRef(holder->noop);
    return py::SharedMutexPtr{holder, std::move(value), lock, &py::no_gc_hooks};
  });
  nb::class_<LockHolder>(m, "LockHolder")
      .def(nb::init<const py::SharedMutexPtr&>())
      .def("hold", &LockHolder::hold)
      .def("release", &LockHolder::release)
      .def("join", &LockHolder::join);

  m.def("same_interned_entry",
        [](const norvex::StringID& a, const norvex::StringID& b) { return a.entry() == b.entry(); });
  m.def("echo_string_id", [](const norvex::StringID& id) { return id; });
  m.def("echo_url_view", [](boost::urls::url_view url) { return url; });

  m.def("uuid_roundtrip", [](const norvex::UUID& uuid) { return uuid; });
  m.def("uuid_from_bytes", [](nb::bytes bytes) {
    norvex::UUID uuid{};
    if (bytes.size() != uuid.size()) throw nb::value_error("16 bytes expected");
    std::memcpy(uuid.data, bytes.c_str(), uuid.size());
    return uuid;
  });
  m.def("uuid_to_bytes", [](const norvex::UUID& uuid) {
    return nb::bytes(reinterpret_cast<const char*>(uuid.data), uuid.size());
  });

  nb::class_<CstFixture>(m, "CstFixture")
      .def(nb::init<const std::string&>())
      .def("parse", &CstFixture::parse)
      .def("root", &CstFixture::root)
      .def("nodes", &CstFixture::nodes);

  // Registries made from Python have no will-save-wait-until handler; this one answers every request
  // with one edit that replaces the first character.
  m.def("install_save_handler", [](const norvex::TextDocuments& registry) {
    registry.set_will_save_wait_until([](const norvex::TextDocumentWillSaveEvent& event) {
      norvex::TextDocuments::TextEdits edits;
      edits.push_back(
          {{{0, 0}, {0, 1}},
           std::pmr::string(event.reason == norvex::protocol::TextDocumentSaveReason::Manual ? "M" : "A")});
      return edits;
    });
  });

  m.def("import_failing", [](const std::string& message, bool python_error) {
    failure_message = message;
    PyObject* module = py::create_module(
        failing_definition, python_error ? build_failing_with_python_error : build_failing_with_exception);
    if (module == nullptr) nb::raise_python_error();
    return nb::steal(module);
  });
}
