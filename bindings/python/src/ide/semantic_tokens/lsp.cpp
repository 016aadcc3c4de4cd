// `ide.lsp`: the protocol's position encodings and semantic-token legend as Python enumerations, the
// semantic-token result records with read-only views over their arrays, and the modifier set.
#include <fmt/format.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>
#include <nanobind/stl/vector.h>

#include <boost/json/value_from.hpp>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basic_ide/features/semantic_tokens.hpp"
#include "ide/semantic_tokens/binders.hpp"
#include "protocol.lsp/enumerations.hpp"
#include "protocol.lsp/records.hpp"
#include "shared/operators.hpp"
#include "shared/type_erasure/views.hpp"
#include "sysml/enumerations.hpp"

namespace norvex::py {

namespace lsp = ::norvex::protocol::lsp;

// A stored edit shown through the `edits` view: it leaves as a copy, and a search compares identities
// with the stored edits, which Python never holds, so it finds nothing.
struct StoredEdit {
  const lsp::SemanticTokensEdit* edit;
  friend bool operator==(StoredEdit a, StoredEdit b) noexcept { return a.edit == b.edit; }
};

template <>
struct ItemConversion<StoredEdit> {
  static nb::object to_python(StoredEdit item, nb::rv_policy, nb::handle, nb::object&) {
    return nb::cast(*item.edit, nb::rv_policy::copy);
  }
  template <class F>
  static bool with_item(nb::handle, F&&) {
    return false;
  }
  static void append_text(fmt::memory_buffer& out, const StoredEdit&, nb::handle converted) {
    const nb::str text = nb::str(converted);
    out.append(std::string_view(text.c_str()));
  }
};

namespace {

// The literals of a protocol enumeration of strings, read from its JSON writer, which writes "unknown"
// for the first value past its table of wire names (the encoding's own `Unknown` included).
template <class E>
class WireLiterals {
 public:
  WireLiterals() {
    for (unsigned value = 0; value < 256; ++value) {
      const boost::json::value written = boost::json::value_from(static_cast<E>(value));
      const boost::json::string* text = written.if_string();
      if (text == nullptr || *text == "unknown") break;
      names_.emplace_back(text->data(), text->size());
    }
    for (std::size_t value = 0; value < names_.size(); ++value)
      literals_.push_back(EnumLiteral{names_[value], static_cast<std::uint8_t>(value)});
  }

  std::span<const EnumLiteral> literals() const noexcept { return literals_; }

 private:
  std::vector<std::string> names_;
  std::vector<EnumLiteral> literals_;
};

std::pmr::vector<std::uint64_t> to_pmr(const std::vector<std::uint64_t>& values) {
  return std::pmr::vector<std::uint64_t>(values.begin(), values.end(), std::pmr::get_default_resource());
}

std::optional<std::pmr::string> to_pmr(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::pmr::string(*text, std::pmr::get_default_resource());
}

std::optional<std::string_view> result_id_of(const std::optional<std::pmr::string>& id) {
  if (!id) return std::nullopt;
  return std::string_view(*id);
}

struct TokensData {
  std::span<const std::uint64_t> operator()(const lsp::SemanticTokens& tokens) const { return tokens.data; }
};

struct EditData {
  std::span<const std::uint64_t> operator()(const lsp::SemanticTokensEdit& edit) const {
    if (!edit.data) return {};
    return *edit.data;
  }
};

struct AsStoredEdit {
  StoredEdit operator()(const lsp::SemanticTokensEdit& edit) const noexcept { return {&edit}; }
};

struct DeltaEdits {
  auto operator()(const lsp::SemanticTokensDelta& delta) const {
    using Edits = std::pmr::vector<lsp::SemanticTokensEdit>;
    return std::ranges::transform_view(std::ranges::ref_view<const Edits>(delta.edits), AsStoredEdit{});
  }
};

constexpr const char* result_id_doc = R"doc(
    An optional result id.
    If provided and clients support delta updating the client
    will include the result id in the next semantic token request. A server can then
    instead of computing all semantic tokens again simply send a delta.
    )doc";

constexpr const char* position_encoding_doc = R"doc(
    LSP position encoding kind.
    Note that Norvex uses Utf-8 internally so it will incur no performance penalty.
    Other encodings will require lazy conversions, however allocations will be avoided whenever possible.
    For Python strings, use Utf-32 encoding as that is what is used for string indexing and slicing.
    See `LSP <https://microsoft.github.io/language-server-protocol/specifications/lsp/3.17/specification/#positionEncodingKind>`_
    for more details.
    )doc";

constexpr const char* token_types_doc = R"doc(
    LSP defined semantic token types.
    Technically, this is not a flag enum but ``nanobind`` does not permit
    arbitrary values otherwise.
    See `LSP <https://microsoft.github.io/language-server-protocol/specifications/lsp/3.17/specification/#semanticTokenTypes>`_
    and `VSCode <https://code.visualstudio.com/api/language-extensions/semantic-highlight-guide#standard-token-types-and-modifiers>`_
    for more details.

    Members are positions in the LSP legend, not bits: test membership by name or value
    (``SemanticTokenTypes["Keyword"]``, ``SemanticTokenTypes(15)``), since iteration and ``len()``
    see only the members whose value is a single bit and ``|`` gives values without meaning.
    )doc";

constexpr const char* token_modifiers_doc = R"doc(
    LSP defined semantic token modifiers.
    Technically, this is not a flag enum but ``nanobind`` does not permit
    arbitrary values otherwise.
    See `LSP <https://microsoft.github.io/language-server-protocol/specifications/lsp/3.17/specification/#semanticTokenModifiers>`_
    and `VSCode <https://code.visualstudio.com/api/language-extensions/semantic-highlight-guide#standard-token-types-and-modifiers>`_
    for more details.

    Members are bit positions in ``SemanticTokenModifiersSet``, not bits: test membership by name or
    value (``SemanticTokenModifiers["Readonly"]``, ``SemanticTokenModifiers(2)``), since iteration and
    ``len()`` see only the members whose value is a single bit and ``|`` gives values without meaning.
    )doc";

constexpr std::uint64_t modifier_set_size = 64;

bool test_bit(const ide::SemanticTokenModifiersSet& set, std::uint8_t position) {
  return position < modifier_set_size && ((set.value() >> position) & 1u) != 0;
}

void assign_bit(ide::SemanticTokenModifiersSet& set, std::uint8_t position, bool value) {
  if (position >= modifier_set_size) {
    throw nb::index_error(
        fmt::format("Index {} is out-of-bounds for container with size {}", position, modifier_set_size)
            .c_str());
  }
  const std::uint64_t bit = std::uint64_t{1} << position;
  set = ide::SemanticTokenModifiersSet(value ? set.value() | bit : set.value() & ~bit);
}

void bind_enumerations(nb::module_& lsp_module) {
  register_enum<lsp::PositionEncodingKind>(lsp_module, "PositionEncodingKind", position_encoding_doc,
                                           WireLiterals<lsp::PositionEncodingKind>().literals());
  register_enum<lsp::SemanticTokenTypes>(lsp_module, "SemanticTokenTypes", token_types_doc,
                                         WireLiterals<lsp::SemanticTokenTypes>().literals(), nb::is_flag(),
                                         nb::is_arithmetic());
  register_enum<lsp::SemanticTokenModifiers>(lsp_module, "SemanticTokenModifiers", token_modifiers_doc,
                                             WireLiterals<lsp::SemanticTokenModifiers>().literals(),
                                             nb::is_flag(), nb::is_arithmetic());
}

void bind_records(nb::module_& lsp_module) {
  nb::class_<lsp::SemanticTokens>(lsp_module, "SemanticTokens", R"doc(
    LSP compatible ``SemanticTokens`` structure.
    See `LSP <https://microsoft.github.io/language-server-protocol/specifications/lsp/3.17/specification/#semanticTokens>`_
    for more details.
    )doc")
      .def(
          "__init__",
          [](lsp::SemanticTokens* self, std::optional<std::string_view> result_id,
             const std::vector<std::uint64_t>& data) {
            auto* tokens = new (self) lsp::SemanticTokens{};
            tokens->resultId = to_pmr(result_id);
            tokens->data = to_pmr(data);
          },
          nb::arg("result_id").none() = nb::none(), nb::arg("data") = std::vector<std::uint64_t>{},
          nb::sig(
              "def __init__(self, result_id: str | None = None, data: collections.abc.Sequence[int] = []) "
              "-> None"))
      .def_prop_rw(
          "result_id", [](const lsp::SemanticTokens& self) { return result_id_of(self.resultId); },
          [](lsp::SemanticTokens& self, std::optional<std::string_view> id) { self.resultId = to_pmr(id); },
          nb::for_setter(nb::arg("value").none()), result_id_doc)
      .def_prop_ro(
          "data",
          [](nb::handle self) {
            return make_container_view<lsp::SemanticTokens, TokensData>(self,
                                                                        nb::rv_policy::automatic_reference);
          },
          nb::for_getter(nb::sig("def data(self) -> norvex.core.ContainerView[int]")), R"doc(
          The actual tokens.
          Values are dependent on the position encoding used during ``build``.
          )doc")
      .attr("__cpp_name__") = "norvex::protocol::lsp::SemanticTokens";

  nb::class_<lsp::SemanticTokensDelta>(lsp_module, "SemanticTokensDelta", R"doc(
    LSP compatible ``SemanticTokensDelta`` structure.
    See `LSP <https://microsoft.github.io/language-server-protocol/specifications/lsp/3.17/specification/#semanticTokensDelta>`_
    for more details.
    )doc")
      .def(
          "__init__",
          [](lsp::SemanticTokensDelta* self, std::optional<std::string_view> result_id,
             const std::vector<lsp::SemanticTokensEdit>& edits) {
            auto* delta = new (self) lsp::SemanticTokensDelta{};
            delta->resultId = to_pmr(result_id);
            delta->edits.reserve(edits.size());
            for (const lsp::SemanticTokensEdit& edit : edits) delta->edits.push_back(edit);
          },
          nb::arg("result_id").none() = nb::none(), nb::arg("edits") = nb::list(),
          nb::sig("def __init__(self, result_id: str | None = None, "
                  "edits: collections.abc.Sequence[SemanticTokensEdit] = []) -> None"))
      .def_prop_rw(
          "result_id", [](const lsp::SemanticTokensDelta& self) { return result_id_of(self.resultId); },
          [](lsp::SemanticTokensDelta& self, std::optional<std::string_view> id) {
            self.resultId = to_pmr(id);
          },
          nb::for_setter(nb::arg("value").none()), result_id_doc)
      .def_prop_ro(
          "edits",
          [](nb::handle self) {
            return make_container_view<lsp::SemanticTokensDelta, DeltaEdits>(
                self, nb::rv_policy::automatic_reference);
          },
          nb::for_getter(nb::sig("def edits(self) -> norvex.core.ContainerView[SemanticTokensEdit]")),
          "The semantic token edits to transform a previous result into a new result.")
      .attr("__cpp_name__") = "norvex::protocol::lsp::SemanticTokensDelta";

  nb::class_<lsp::SemanticTokensEdit>(lsp_module, "SemanticTokensEdit", R"doc(
    LSP compatible ``SemanticTokensEdit`` structure.
    See `LSP <https://microsoft.github.io/language-server-protocol/specifications/lsp/3.17/specification/#semanticTokensEdit>`_
    for more details.
    )doc")
      .def(
          "__init__",
          [](lsp::SemanticTokensEdit* self, std::uint64_t start, std::uint64_t delete_count,
             std::optional<std::vector<std::uint64_t>> data) {
            auto* edit = new (self) lsp::SemanticTokensEdit{};
            edit->start = start;
            edit->deleteCount = delete_count;
            if (data) edit->data = to_pmr(*data);
          },
          nb::arg("start"), nb::arg("delete_count"), nb::arg("data").none() = nb::none(),
          nb::sig("def __init__(self, start: int, delete_count: int, "
                  "data: collections.abc.Sequence[int] | None = None) -> None"))
      .def_rw("start", &lsp::SemanticTokensEdit::start, "The start offset of the edit.")
      .def_rw("delete_count", &lsp::SemanticTokensEdit::deleteCount, "The count of elements to remove.")
      .def_prop_ro(
          "data",
          [](const lsp::SemanticTokensEdit& self) -> nb::object {
            if (!self.data) return nb::none();
            // A snapshot: the view owns a copy of this edit, not the edit itself.
            nb::object copy = nb::cast(self, nb::rv_policy::copy);
            return make_container_view<lsp::SemanticTokensEdit, EditData>(copy,
                                                                          nb::rv_policy::automatic_reference);
          },
          nb::for_getter(nb::sig("def data(self) -> norvex.core.ContainerView[int] | None")),
          "The elements to insert.")
      .attr("__cpp_name__") = "norvex::protocol::lsp::SemanticTokensEdit";
}

void bind_modifier_set(nb::module_& lsp_module) {
  using Set = ide::SemanticTokenModifiersSet;
  nb::class_<Set> cls(
      lsp_module, "SemanticTokenModifiersSet",
      "Fixed-size bitset of ``SemanticTokenModifiers`` for easier use with LSP serialization.");
  cls.def(nb::init<>(), "Construct an empty set.")
      .def(nb::init<std::uint64_t>(), "Construct set from an unsigned integer.")
      .def("__int__", [](const Set& self) { return self.to_uint32(); })
      .def_static("__len__", [] { return modifier_set_size; })
      .def("__getitem__",
           [](const Set& self, lsp::SemanticTokenModifiers modifier) {
             return test_bit(self, static_cast<std::uint8_t>(modifier));
           })
      .def("__getitem__", [](const Set& self, std::uint8_t position) { return test_bit(self, position); })
      .def("__setitem__", [](Set& self, lsp::SemanticTokenModifiers modifier,
                             bool value) { assign_bit(self, static_cast<std::uint8_t>(modifier), value); })
      .def("__setitem__",
           [](Set& self, std::uint8_t position, bool value) { assign_bit(self, position, value); })
      .def("__str__", [](const Set& self) { return fmt::format("{}", self); });
  def_equality(cls);
  cls.attr("__cpp_name__") = "norvex::ide::SemanticTokenModifiersSet";
}

}  // namespace

void bind_lsp(nb::module_& lsp_module) {
  bind_enumerations(lsp_module);
  bind_records(lsp_module);
  bind_modifier_set(lsp_module);
  bind_builder(lsp_module);
}

}  // namespace norvex::py
