// `ide.lsp`: the semantic-token records, `SemanticTokensBuilder` with read-only views over its token
// storage, and the one-call highlighting of a KerML or SysML `Document` into a builder.
#include <fmt/format.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>

#include "basic_ide/features/semantic_tokens.hpp"
#include "ide/semantic_tokens/binders.hpp"
#include "shared/basic_parser/documents.hpp"
#include "shared/locks.hpp"
#include "shared/operators.hpp"
#include "shared/type_erasure/views.hpp"
#include "sysml.ide/semantic_highlighting.hpp"
#include "sysml.model/document.hpp"
#include "sysml.parser/document_builder.hpp"

namespace norvex::py {

namespace {

namespace lsp = ::norvex::protocol::lsp;
using ide::AbsoluteSemanticToken;
using ide::DeltaSemanticToken;
using ide::SemanticTokensBuilder;

constexpr std::string_view text_document_required =
    "Non-Utf8 encoding and/or splitting multiline tokens requires a TextDocument; highlighting a parsed "
    "document requires a TextDocument in every case";

struct AbsoluteTokens {
  std::span<const AbsoluteSemanticToken> operator()(SemanticTokensBuilder& builder) const {
    return builder.absolute_tokens();
  }
};

struct DeltaTokens {
  std::span<const DeltaSemanticToken> operator()(SemanticTokensBuilder& builder) const {
    return builder.delta_tokens();
  }
};

struct PreviousTokens {
  std::span<const DeltaSemanticToken> operator()(SemanticTokensBuilder& builder) const {
    return builder.previous_tokens();
  }
};

template <class View>
nb::object token_view(nb::handle builder) {
  return make_container_view<SemanticTokensBuilder, View>(builder, nb::rv_policy::automatic_reference);
}

// The fields both token classes share after their two position fields, then their text and comparisons.
template <class Token>
void finish_token_class(nb::class_<Token>& cls, const char* cpp_name) {
  cls.def_rw("length", &Token::length, "Number of bytes this token extends.")
      .def_rw("type", &Token::type, "Encoded semantic token type.")
      .def_rw("modifiers", &Token::modifiers, "Set of semantic token modifiers.")
      .def("__str__", [](const Token& self) { return fmt::format("{:#?}", self); });
  def_equality(cls);
  cls.attr("__cpp_name__") = cpp_name;
}

void bind_tokens(nb::module_& lsp_module) {
  using Set = ide::SemanticTokenModifiersSet;
  nb::class_<AbsoluteSemanticToken> absolute(lsp_module, "AbsoluteSemanticToken",
                                             "Semantic token using absolute positions.");
  absolute
      .def(nb::init<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, Set>(), nb::arg("line"),
           nb::arg("character"), nb::arg("length"), nb::arg("type"), nb::arg("modifiers"))
      .def_rw("line", &AbsoluteSemanticToken::line, "Line where the token starts.")
      .def_rw("character", &AbsoluteSemanticToken::character, "Character where the token starts.");
  finish_token_class(absolute, "norvex::ide::AbsoluteSemanticToken");

  nb::class_<DeltaSemanticToken> delta(lsp_module, "DeltaSemanticToken",
                                       "Semantic token using delta encoded positions.");
  delta
      .def(nb::init<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, Set>(), nb::arg("delta_line"),
           nb::arg("delta_character"), nb::arg("length"), nb::arg("type"), nb::arg("modifiers"))
      .def_rw("delta_line", &DeltaSemanticToken::delta_line,
              "Number of lines after the previous semantic token start line.")
      .def_rw("delta_character", &DeltaSemanticToken::delta_character, R"doc(
          Character where the token starts if ``line != 0``, else the number of characters
          after the previous semantic token start character.
          )doc");
  finish_token_class(delta, "norvex::ide::DeltaSemanticToken");
}

nb::object edits_to_python(std::variant<lsp::SemanticTokens, lsp::SemanticTokensDelta> result) {
  if (result.index() == 1) return nb::cast(std::get<1>(std::move(result)), nb::rv_policy::move);
  return nb::cast(std::get<0>(std::move(result)), nb::rv_policy::move);
}

void bind_builder_class(nb::module_& lsp_module) {
  nb::class_<SemanticTokensBuilder>(lsp_module, "SemanticTokensBuilder", R"doc(
    Helper for building LSP compatible semantic tokens.

    This is typically used used to build semantic tokens for a single document
    that may be edited as the builder additionally retains the previous build state
    to build a delta for reduced message sizes in LSP.

    Note that the builder itself is position encoding agnostic - encoding is implied
    through ``appended`` tokens.
    )doc")
      .def(nb::init<>())
      .def("append", &SemanticTokensBuilder::append, nb::arg("token"), "Append a new semantic token.")
      .def_prop_ro("id", &SemanticTokensBuilder::id, "Randomly generated ID of this builder.")
      .def_prop_ro("absolute_tokens", &token_view<AbsoluteTokens>,
                   nb::for_getter(nb::sig("def absolute_tokens(self) -> "
                                          "norvex.core.ContainerView[AbsoluteSemanticToken]")),
                   R"doc(
          Get all collected absolute semantic tokens.

          Note that this may require decoding delta tokens first.
          )doc")
      .def_prop_ro(
          "delta_tokens", &token_view<DeltaTokens>,
          nb::for_getter(nb::sig("def delta_tokens(self) -> norvex.core.ContainerView[DeltaSemanticToken]")),
          R"doc(
          Get all collected delta semantic tokens.

          Note that in case tokens were appended out of order, an encoding may take place.
          )doc")
      .def_prop_ro("previous_tokens", &token_view<PreviousTokens>,
                   nb::for_getter(
                       nb::sig("def previous_tokens(self) -> norvex.core.ContainerView[DeltaSemanticToken]")),
                   R"doc(
          Get previously built tokens as delta tokens.

          Must call ``previous_result`` to make this available.
          )doc")
      .def(
          "previous_result", [](SemanticTokensBuilder& self, std::uint64_t id) { self.previous_result(id); },
          nb::arg("id"), R"doc(
          Move the contents of this builder to previous result and reset the state.

          If id does not match ``id``, current tokens are discarded instead. This must be
          called before building edits.
          )doc")
      .def(
          "previous_result",
          [](SemanticTokensBuilder& self, std::string_view id) { self.previous_result(id); }, nb::arg("id"),
          "Overload of ``previous_result`` that will parse the provided id to int.")
      .def(
          "build", [](SemanticTokensBuilder& self) { return self.build(std::pmr::new_delete_resource()); },
          "Build currently collected semantic tokens into LSP compatible format.")
      .def(
          "build_edits",
          [](SemanticTokensBuilder& self) {
            return edits_to_python(self.build_edits(std::pmr::new_delete_resource()));
          },
          nb::sig("def build_edits(self) -> SemanticTokens | SemanticTokensDelta"), R"doc(
          Build currently collected semantic tokens into LSP compatible format.

          If ``can_build_edits``, a delta to the ``previous_tokens`` will be returned
          which will usually be smaller than the full tokens.
          )doc")
      .def_prop_ro("can_build_edits", &SemanticTokensBuilder::can_build_edits,
                   "Returns ``true`` if ``build_edits`` would return delta to the previous result.")
      .attr("__cpp_name__") = "norvex::ide::SemanticTokensBuilder";
}

// One held shared lock, given back when the holder goes.
class SharedHold {
 public:
  SharedHold() = default;
  SharedHold(const SharedHold&) = delete;
  SharedHold& operator=(const SharedHold&) = delete;
  ~SharedHold() {
    if (lock_) lock_->unlock_shared();
  }

  // Waits for the shared side of `lock` (with the interpreter lock given up while it waits).
  void take(const SharedMutexRef& lock) {
    lock_shared_releasing_gil(lock);
    lock_ = lock;
  }

 private:
  std::optional<SharedMutexRef> lock_;
};

// The locks that a highlighting call reads a document under: the document's shared lock, then its text
// document's. A document that this thread holds through a `WriteLocked` is read under that hold; a text
// document held so would never be given back to the walk, which takes its shared lock itself, so the
// call is refused. The walk's own shared lock of the text document comes on top of the one held here,
// and a reader-writer lock lets a reader in while it already holds the read side.
class DocumentReadLocks {
 public:
  explicit DocumentReadLocks(const SysMLDocument& document) {
    const SharedMutexRef document_lock = document.mutex();
    if (!(can_block(document_lock) && held_by_this_thread(document_lock))) document_.take(document_lock);
    text_ = document.text_document();
    if (!text_) return;
    const SharedMutexRef& text_lock = text_->mutex();
    if (can_block(text_lock) && held_by_this_thread(text_lock)) {
      throw std::runtime_error(
          "Cannot highlight: the document's text is locked by this thread; leave its 'with' block first");
    }
    text_hold_.take(text_lock);
  }

 private:
  SharedHold document_;
  // Keeps the text document alive until its lock is given back.
  shared_text_document_t text_;
  SharedHold text_hold_;
};

ide::BasicSemanticHighlighter highlighter_of(const SysMLDocument& document) {
  const StringID language = document.language();
  if (language == sysml::kerml_language_id()) return sysml::ide::kerml_semantic_highlighter();
  if (language == sysml::sysml_language_id()) return sysml::ide::sysml_semantic_highlighter();
  throw nb::value_error(
      fmt::format("Unknown document language {:?}, expected \"kerml\" or \"sysml\"", language.view())
          .c_str());
}

// The frame of the three highlighting functions: the locks, the argument checks, the builder to fill, and
// the Python result. `run` is the highlighting entry point, called with the builder, the document, the
// language's configuration and the options; it returns the builder, or null when there is nothing to
// highlight.
template <class Run>
nb::object highlight(const SysMLDocument& document, lsp::PositionEncodingKind encoding, bool multiline_tokens,
                     SemanticTokensBuilder* given, Run&& run) {
  std::optional<DocumentReadLocks> locks;
  locks.emplace(document);
  const bool needs_text = encoding != lsp::PositionEncodingKind::UTF8 || !multiline_tokens;
  if (needs_text && !document.text_document())
    throw nb::value_error(std::string(text_document_required).c_str());
  const ide::BasicSemanticHighlighter highlighter = highlighter_of(document);
  if (document.cst() == nullptr) return nb::none();
  // The walk reads the text it positions tokens in, whatever the encoding.
  if (!document.text_document()) throw nb::value_error(std::string(text_document_required).c_str());
  std::optional<SemanticTokensBuilder> local;
  SemanticTokensBuilder& builder = given != nullptr ? *given : local.emplace();
  if (std::forward<Run>(run)(builder, document, highlighter,
                             ide::SemanticTokensBuildOptions{encoding, multiline_tokens}) == nullptr) {
    return nb::none();
  }
  locks.reset();
  if (given != nullptr) return nb::find(*given);
  return nb::cast(std::move(*local), nb::rv_policy::move);
}

constexpr const char* full_doc = R"doc(
    Build full document semantic tokens.

    Returns ``builder`` if successful, and ``None`` otherwise. Generally,
    ``None`` is returned if the ``document`` has nothing to highlight.

      :param document:
          The document to build full semantic tokens for.
      :param encoding:
          The position encoding to use for semantic tokens. Use Utf32 if interacting with Python strings.
      :param multiline_tokens:
          Whether to keep multiline tokens as is and not split them. Generally used for language clients that do
          not support multiline tokens.
      :param builder:
          The builder to collect semantic tokens into. Note that if provided, its internal state will be reset.
      :return:
          Provided ``builder``, or new one otherwise, if there was anything to highlight.
      :raises ValueError:
          If ``encoding != Utf8 or not multiline_tokens`` and ``document.text_document is None``, and
          whenever a parsed ``document`` has no ``text_document``: tokens are positioned in its text.
    )doc";

constexpr const char* delta_doc = R"doc(
    Build full document semantic tokens for edits.

    Returns ``builder`` if successful, and ``None`` otherwise. Generally,
    ``None`` is returned if the ``document`` has nothing to highlight.

    Internally calls :py:meth:`SemanticTokensBuilder.previous_result <norvex.ide.SemanticTokensBuilder.previous_result>` before
    building tokens.

      :param document:
          The document to build full semantic tokens for.
      :param id:
          Previous result id. ``previous_result`` is called first, and if the ``id`` matches ``builder`` id the
          returned ``builder`` can be used to build edits.
      :param encoding:
          The position encoding to use for semantic tokens. Use Utf32 if interacting with Python strings.
      :param multiline_tokens:
          Whether to keep multiline tokens as is and not split them. Generally used for language clients that do
          not support multiline tokens.
      :param builder:
          The builder to collect semantic tokens into. Note that if provided, its internal state will be reset.
      :return:
          Provided ``builder``, or new one otherwise, if there was anything to highlight.
      :raises ValueError:
          If ``encoding != Utf8 or not multiline_tokens`` and ``document.text_document is None``, and
          whenever a parsed ``document`` has no ``text_document``: tokens are positioned in its text.
    )doc";

constexpr const char* range_doc = R"doc(
    Build range document semantic tokens.

    Returns ``builder`` if successful, and ``None`` otherwise. Generally,
    ``None`` is returned if the ``document`` has nothing to highlight.

    The returned ``builder`` will contain tokens encompassing ``range``. For most documents, this will
    be more efficient that building full semantic tokens.

      :param document:
          The document to build range semantic tokens for.
      :param range:
          Range that should have all tokens highlighted. Implementation may return also build tokens
          outside of this range.
      :param encoding:
          The position encoding to use for semantic tokens. Use Utf32 if interacting with Python strings.
      :param multiline_tokens:
          Whether to keep multiline tokens as is and not split them. Generally used for language clients that do
          not support multiline tokens.
      :param builder:
          The builder to collect semantic tokens into. Note that if provided, its internal state will be reset.
      :return:
          Provided ``builder``, or new one otherwise, if there was anything to highlight.
      :raises ValueError:
          If ``encoding != Utf8 or not multiline_tokens`` and ``document.text_document is None``, and
          whenever a parsed ``document`` has no ``text_document``: tokens are positioned in its text.
    )doc";

constexpr std::string_view tail_signature =
    "encoding: PositionEncodingKind = norvex.core.ide.lsp.PositionEncodingKind.Utf8, multiline_tokens: bool "
    "= True, "
    "builder: SemanticTokensBuilder | None = None) -> SemanticTokensBuilder | None";

// The overloads for an integer id and for an id text; only the first carries the docstring.
template <class Id>
void def_delta(nb::module_& lsp_module, std::string_view id_type, const char* doc) {
  lsp_module.def(
      "build_delta_semantic_tokens",
      [](const SysMLDocument& document, Id id, lsp::PositionEncodingKind encoding, bool multiline_tokens,
         SemanticTokensBuilder* builder) {
        return highlight(document, encoding, multiline_tokens, builder,
                         [id](SemanticTokensBuilder& b, const SysMLDocument& d,
                              const ide::BasicSemanticHighlighter& h, ide::SemanticTokensBuildOptions o) {
                           return ide::build_delta_semantic_tokens(b, d, h, id, o);
                         });
      },
      nb::arg("document"), nb::arg("id"), nb::arg("encoding") = lsp::PositionEncodingKind::UTF8,
      nb::arg("multiline_tokens") = true, nb::arg("builder").none() = nb::none(),
      nb::sig(fmt::format("def build_delta_semantic_tokens(document: norvex.core.Document, id: {}, {}",
                          id_type, tail_signature)
                  .c_str()),
      doc);
}

void bind_functions(nb::module_& lsp_module) {
  lsp_module.def(
      "build_full_semantic_tokens",
      [](const SysMLDocument& document, lsp::PositionEncodingKind encoding, bool multiline_tokens,
         SemanticTokensBuilder* builder) {
        return highlight(
            document, encoding, multiline_tokens, builder,
            [](SemanticTokensBuilder& b, const SysMLDocument& d, const ide::BasicSemanticHighlighter& h,
               ide::SemanticTokensBuildOptions o) { return ide::build_full_semantic_tokens(b, d, h, o); });
      },
      nb::arg("document"), nb::arg("encoding") = lsp::PositionEncodingKind::UTF8,
      nb::arg("multiline_tokens") = true, nb::arg("builder").none() = nb::none(),
      nb::sig(fmt::format("def build_full_semantic_tokens(document: norvex.core.Document, {}", tail_signature)
                  .c_str()),
      full_doc);
  def_delta<std::uint64_t>(lsp_module, "int", delta_doc);
  def_delta<std::string_view>(lsp_module, "str", "");
  lsp_module.def(
      "build_range_semantic_tokens",
      [](const SysMLDocument& document, const Range<Utf8Tag>& range, lsp::PositionEncodingKind encoding,
         bool multiline_tokens, SemanticTokensBuilder* builder) {
        return highlight(document, encoding, multiline_tokens, builder,
                         [&range](SemanticTokensBuilder& b, const SysMLDocument& d,
                                  const ide::BasicSemanticHighlighter& h, ide::SemanticTokensBuildOptions o) {
                           return ide::build_range_semantic_tokens(b, d, h, range, o);
                         });
      },
      nb::arg("document"), nb::arg("range"), nb::arg("encoding") = lsp::PositionEncodingKind::UTF8,
      nb::arg("multiline_tokens") = true, nb::arg("builder").none() = nb::none(),
      nb::sig(fmt::format("def build_range_semantic_tokens(document: norvex.core.Document, "
                          "range: norvex.core.RangeUtf8, {}",
                          tail_signature)
                  .c_str()),
      range_doc);
}

}  // namespace

void bind_builder(nb::module_& lsp_module) {
  bind_tokens(lsp_module);
  bind_builder_class(lsp_module);
  bind_functions(lsp_module);
}

}  // namespace norvex::py
