#pragma once
// The internal interface of the model printer: the records that printing steps hand each other
// (`ElementPrintOptions`, `BodyOptions`, `RelationshipEnd`, `ConnectorEndsFormat`, `DescendantChain`,
// `BodySequenceState`), the shared routines (errors, notes, references, declarations, bodies) and every
// per-kind step that `print_element` dispatches to. Everything here builds commands in the context's
// document; nothing lays text out.

#include <fmt/format.h>

#include <boost/container/small_vector.hpp>
#include <boost/container/static_vector.hpp>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/exceptions.hpp"
#include "core/string_id.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/operator_names.hpp"
#include "sysml.printer/model_printer.hpp"

namespace norvex::sysml::detail {

using Cmd = pprinter::CommandRef<>;
using pprinter::CommandHandle;
using Ctx = ModelPrinterContext;
// Prefix keyword lists and other short lists of commands.
using Handles = boost::container::small_vector<CommandHandle, 8>;
using Cmds = boost::container::small_vector<Cmd, 8>;

// ---------------------------------------------------------------------------------------------------
// Errors and small helpers (support.cpp)

// Throws std::runtime_error with the message, followed by ", on line: {}, character: {}" (1-based)
// when the element has a syntax node.
[[noreturn]] void throw_print_error(const Element* at, std::string message);
template <class... Args>
[[noreturn]] void throw_print_error(const Element* at, fmt::format_string<Args...> format, Args&&... args) {
  throw_print_error(at, fmt::format(format, std::forward<Args>(args)...));
}
[[noreturn]] void throw_chain_error(std::string_view chain, std::uint64_t link, const Element* at);
// "{} can only be printed in {} mode".
[[noreturn]] void throw_mode_error(const Element& element, PrintMode required);
void require_mode(const Element& element, Ctx& ctx, PrintMode required);
// "{} cannot be printed directly".
[[noreturn]] void print_not_directly_printable(Types kind);

Cmd concat(Ctx& ctx, std::initializer_list<Cmd> items);
Cmd concat(Ctx& ctx, std::span<const Cmd> items);
Cmd concat(Ctx& ctx, std::span<const CommandHandle> items);
Cmd group(Ctx& ctx, const Cmd& child, std::optional<StringID> id = std::nullopt);
Cmd indent(Ctx& ctx, const Cmd& child);
Cmd static_text(Ctx& ctx, std::string_view text);
Cmd text(Ctx& ctx, std::string_view text);
// Interned once per process.
const StringID& group_id(std::string_view name);

// The notes attached to the element (its syntax-tree comments, not the model's comment members).
inline std::span<const AstComment> notes_of(const Element& element) {
  return static_cast<const BasicAstNode&>(element).comments();
}
bool is_not_implied(const Element& relationship);
bool is_implied(const Element& relationship);
// A declared name or short name, a multiplicity, ordered or nonunique, an explicit heritage relationship,
// or an explicit type relationship.
bool has_declaration(const Element& element);
// The relationship held in the element's result-expression slot, for the 42 metaclasses that have one.
Relationship* result_expression_membership_of(const Element& element);
// The members of a body (`sysml::body_members`, public for the IDE's formatter).
using ::norvex::sysml::body_members;
std::span<Element* const> body_members_of(const Element& element);
bool has_body_elements(const Element& element);
// The first explicit heritage row, or none.
std::optional<std::size_t> first_explicit_heritage(const Type& type);
bool has_explicit_heritage(const Type& type);
// The first heritage relationship of exactly `kind` (explicit only when `explicit_only`).
Relationship* first_heritage_of(const Type& type, Types kind, bool explicit_only = false);
// The relationship of the first FeatureTyping or ConjugatedPortTyping of the heritage, or null.
Relationship* typing_relationship(const Type& type);
const Feature* as_feature(const Element* element);
// The element that owns this one: the owner of its owning relationship, or its parent.
const Element* owning_element(const Element& element);
std::string_view direction_text(std::optional<FeatureDirectionKind> direction);
std::string_view visibility_text(VisibilityKind visibility);

// The syntax node of the element and the first child with the field name.
std::optional<CstNode> syntax_node(const Element& element);
std::optional<CstNode> find_cst_field(const Element& element, Ctx& ctx, std::string_view field);
// Whether the option resolves to its first value (always, token): the fallback, or the source's choice.
template <class T>
bool preserved_first_value(const Element& element, Ctx& ctx, std::string_view token,
                           const FormatPreserved<T>& option) {
  if (option.preserve && syntax_node(element)) return ctx.printer().source_has_token(element, token);
  return static_cast<std::uint8_t>(option.fallback) == 0;
}

// ---------------------------------------------------------------------------------------------------
// Notes, the formatter pragma and child printing (comments.cpp)

// The engine's view of a note; `storage` keeps block texts whose continuation prefixes were removed.
pprinter::Comment comment_view(const AstComment& comment, std::string& storage);
Cmd print_note(Ctx& ctx, const AstComment& comment);

bool has_format_ignore_pragma(const Element& element, Ctx& ctx);
std::optional<Cmd> print_verbatim_source(const Element& element, Ctx& ctx);
Cmd print_child_with_comments(const Element& element, Ctx& ctx, const Element* previous = nullptr);
// Verbatim under the pragma, else the printer's result; then the element's notes.
Cmd print_with_comments_using(const Element& element, Ctx& ctx,
                              const std::function<Cmd(const Element&, Ctx&)>& printer,
                              const Element* previous = nullptr);
// The element's notes around the command (`sysml::attach_comments`, public for the IDE's formatter). A
// trailing line note just before a `;` is held in the context and written as the first trailing note of the
// element whose source holds that `;`.
using ::norvex::sysml::attach_comments;
Cmd attach_notes(const Element& element, const Cmd& command, Ctx& ctx, const Element* previous);
// Every note still held, as trailing notes after the command (for prints that end inside a statement).
Cmd append_held_notes(const Cmd& command, Ctx& ctx);
// The element's inner notes not printed yet are appended (with a report), then its outer notes.
Cmd surround_with_comments(const Cmd& command, const Element& element, Ctx& ctx);
Cmd place_inner_notes(const Cmd& command, std::span<const AstComment> notes, Ctx& ctx, std::string_view name);
Cmd place_outer_notes(const Cmd& command, std::span<const AstComment> notes, Ctx& ctx);
// Leading notes are labelled so that a caller who writes an element right after other text on a line
// can start a line before them: a note after text on its row belongs to what precedes it when the
// printout is read again. `mark_leading_notes` labels printed leading notes (and lets a line note
// still waiting for its line end go first); trailing notes carry a label of their own.
Cmd mark_leading_notes(Ctx& ctx, const Cmd& notes);
bool starts_with_leading_notes(const Cmd& command);
bool ends_with_trailing_notes(const Cmd& command);
// The command, after a hard line break when it starts with leading notes.
Cmd break_before_leading_notes(Ctx& ctx, const Cmd& command);
// Wraps the command, printed for the last element of the chain, with the verbatim sources or notes of
// the elements before it, innermost first.
Cmd attach_chain_comments(std::span<const Element* const> chain, Cmd command, Ctx& ctx);
// The inner notes not printed yet, joined by hard lines; with `indented`, indented.
std::optional<Cmd> print_unprinted_inner_comments(const Element& element, Ctx& ctx, bool indented);
// The inner notes of a body (Part "element bodies"), with their trailing separator unless `bare`.
std::optional<Cmd> print_body_inner_comments(const Element& element, Ctx& ctx, bool break_body, bool bare);

// ---------------------------------------------------------------------------------------------------
// References and relationship ends (references.cpp)

// One end of a relationship to print.
struct RelationshipEnd {
  const Element* related = nullptr;
  std::optional<CstNode> reference_node;
  std::string_view role;
};

Cmd print_name(Ctx& ctx, std::string_view name, bool quoted);
// Prints the reference as written in the source while it still names the target, else through the
// reference printer.
Cmd print_element_reference(const Element* target, const Element& referent,
                            const std::optional<CstNode>& node, Ctx& ctx, std::string_view message = {},
                            std::string_view role = {});
std::optional<Cmd> print_source_reference(const Element& referent, const CstNode& node, Ctx& ctx);
// Empty when the relationship owns the element (the caller prints it as a child).
std::optional<Cmd> print_related_element(const Element& relationship, const RelationshipEnd& end, Ctx& ctx);
Cmd print_owned_feature_chain(const Feature& feature, Ctx& ctx);
// The break before the next link of a chain, after the link `before`: a hard one after trailing notes,
// which keeps them on the row of the link they follow.
Cmd chain_separator(Ctx& ctx, const Cmd& before);
Cmd print_target_reference(const Element& relationship, Ctx& ctx, const Element* target,
                           const Element* previous = nullptr);
// The relationship's target: related-element printer, else the owned target as a child.
Cmd print_relationship_target(const Element& relationship, Ctx& ctx, const Element* target,
                              const Element* previous = nullptr, std::string_view role = "target");
// Whether the reference printed for the node carries leading notes.
bool reference_has_leading_notes(const Element& referent, const CstNode& node, Ctx& ctx);

// ---------------------------------------------------------------------------------------------------
// Declarations and bodies (declarations.cpp)

struct StaticKeyword {
  std::string_view text;
};
struct OwnedKeyword {
  std::string text;
};
using Keyword = std::variant<std::monostate, StaticKeyword, OwnedKeyword>;
std::optional<Cmd> keyword_command(Ctx& ctx, const Keyword& keyword);

struct DefaultBody {};
struct NoBody {};
struct GivenBody {
  Cmd command;
  bool attached = false;
};
using BodyChoice = std::variant<DefaultBody, NoBody, GivenBody>;

struct RelationshipFlags {
  bool omit_first_word = false;
  bool without_multiplicity = false;
  std::optional<MultiPlacement> placement_override;
};

// What follows a type's declaration (the seven value alternatives).
struct NoValue {};
struct OwnValue {};
struct SpacedValue {
  Cmd command;
};
struct LineValue {
  Cmd command;
};
struct IndentedLineValue {
  Cmd command;
};
struct BareValue {
  Cmd command;
};
using ValueAppend = std::function<void(std::span<const CommandHandle>)>;
struct ValueCallback {
  std::function<void(bool has_content, Ctx& ctx, const ValueAppend& append)> print;
};
using DeclarationValue =
    std::variant<NoValue, OwnValue, SpacedValue, LineValue, IndentedLineValue, BareValue, ValueCallback>;

struct ElementPrintOptions {
  std::optional<Handles> prefix_keywords;
  Keyword keyword;
  BodyChoice body;
  std::optional<Cmd> prefix_tail;
  RelationshipFlags flags;
  DeclarationValue value;
  // Never add `ref` to the prefix keywords.
  bool omit_ref = false;
};

using DeclarationParts = boost::container::static_vector<CommandHandle, 3>;

struct BodyOptions {
  std::optional<StringID> label;
  bool leading_space = false;
  bool force_braces = false;
  bool break_members = false;
  bool omit_semicolon = false;
  bool with_result_expression = false;
  bool no_auto_break = false;
};

struct PrintedBody {
  Cmd command;
  bool attached = false;
};

std::optional<Cmd> print_declared_names(const Element& element, Ctx& ctx,
                                        std::optional<Cmd> prefix = std::nullopt,
                                        std::optional<Cmd> suffix = std::nullopt);
// The names after a keyword: indent([" ", names]), or nothing.
std::optional<Cmd> print_names_after_keyword(const Element& element, Ctx& ctx);
Handles print_feature_prefix(const Feature& feature, Ctx& ctx);
std::optional<Cmd> print_multiplicity_modifiers(const Element& element, Ctx& ctx,
                                                const Element* bounds = nullptr);
Cmd print_bracketed(const Element& element, Ctx& ctx);
std::optional<Cmd> print_relationship_clauses(std::span<Element* const> relationships, Ctx& ctx,
                                              bool omit_first_word);
std::optional<Cmd> print_declaration_relationships(const Type& type, Ctx& ctx,
                                                   const RelationshipFlags& flags);
void print_declaration(DeclarationParts& parts, const Element& element, Ctx& ctx,
                       const ElementPrintOptions& options, const ElementPrintOptions* extra);
Cmd print_declaration_and_body(const Element& element, Ctx& ctx, ElementPrintOptions& options,
                               const ElementPrintOptions* extra);
Cmd print_prefix_metadata(const Element& element, Ctx& ctx);

class BodySequenceState;
using MemberPrinter = std::function<Cmd(const Element& member, Ctx& ctx, const Element* previous)>;
PrintedBody print_body_block(const Element& element, std::span<Element* const> members, Ctx& ctx,
                             BodyOptions options);
PrintedBody print_body_block_with(const Element& element, std::span<Element* const> members, Ctx& ctx,
                                  const MemberPrinter& printer, BodyOptions options);
PrintedBody print_sequenced_body_block(const Element& element, std::span<Element* const> members, Ctx& ctx,
                                       BodyOptions options);
PrintedBody print_body(const Element& element, const Cmd& content, Ctx& ctx, BodyOptions options,
                       bool prejoined);
PrintedBody print_empty_body(const Element& element, Ctx& ctx, const BodyOptions& options);
// The body of a usage or definition: its children in sequence, the result expression last.
PrintedBody sequenced_body(const Element& element, Ctx& ctx, std::optional<StringID> label = std::nullopt,
                           bool leading_space = false);
bool should_break_body(Ctx& ctx, std::span<Element* const> members, const Element* result,
                       const BodyOptions& options);

// ---------------------------------------------------------------------------------------------------
// Namespaces, relationships, types and features of KerML (namespaces.cpp)

Cmd prefix_visibility(const Element& relationship, const Cmd& command, Ctx& ctx);
Cmd prefix_import_visibility(const Element& import, const Cmd& command, Ctx& ctx);
Cmd prefix_member_keyword(std::optional<std::string_view> keyword, const Element& membership,
                          const Cmd& member, Ctx& ctx);
Cmd print_member(const Element& membership, Ctx& ctx, const Element* previous);
Cmd print_type_with_keyword(const Handles* prefix, std::string_view keyword, const Type& type, Ctx& ctx,
                            ElementPrintOptions& options);
Cmd print_package(std::optional<std::string_view> prefix_keyword, std::string_view keyword,
                  const Element& element, Ctx& ctx);
Cmd print_feature_with_keyword(std::string_view keyword, const Feature& feature, Ctx& ctx,
                               ElementPrintOptions options);
Cmd print_feature_declaration(std::optional<Handles> prefix, Keyword keyword, std::optional<Cmd> prefix_tail,
                              const Feature& feature, Ctx& ctx, ElementPrintOptions& options);
std::optional<Cmd> print_owned_cross_feature(const Feature& feature, const Handles* prefix, Ctx& ctx);
Cmd print_namespace_import_body(std::string_view keyword, const Element& import, Ctx& ctx);
Cmd print_membership_import_body(std::string_view keyword, const Element& import, Ctx& ctx);

Cmd print_dependency(const Element& element, Ctx& ctx);
Cmd print_specialization_family(const Element& element, Ctx& ctx);
Cmd print_membership(const Element& element, Ctx& ctx);
Cmd print_owning_membership(const Element& element, Ctx& ctx, const Element* previous);
Cmd print_feature_membership(const Element& element, Ctx& ctx, const Element* previous);
Cmd print_namespace(const Element& element, Ctx& ctx);
Cmd print_namespace_import(const Element& element, Ctx& ctx);
Cmd print_membership_import(const Element& element, Ctx& ctx);
Cmd print_kerml_type(const Element& element, Ctx& ctx);
Cmd print_library_package(const Element& element, Ctx& ctx);
Cmd print_feature(const Element& element, Ctx& ctx);
Cmd print_step(const Element& element, Ctx& ctx);
Cmd print_expression(const Element& element, Ctx& ctx);
Cmd print_multiplicity(const Element& element, Ctx& ctx);
Cmd print_multiplicity_range(const Element& element, Ctx& ctx);
Cmd print_boolean_expression(const Element& element, Ctx& ctx);
Cmd print_invariant(const Element& element, Ctx& ctx);
Cmd print_feature_value(const Element& element, Ctx& ctx);
Cmd print_payload_feature(const Element& element, Ctx& ctx);
Cmd print_element_filter_membership(const Element& element, Ctx& ctx);
Cmd print_result_expression_membership(const Element& element, Ctx& ctx, const Element* previous);
Cmd print_variant_membership(const Element& element, Ctx& ctx, const Element* previous);
Cmd print_return_parameter_membership(const Element& element, Ctx& ctx, const Element* previous);

// ---------------------------------------------------------------------------------------------------
// Annotating elements (annotating_elements.cpp)

Cmd print_comment(const Element& element, Ctx& ctx);
Cmd print_documentation(const Element& element, Ctx& ctx);
Cmd print_textual_representation(const Element& element, Ctx& ctx);
Cmd print_annotation(const Element& element, Ctx& ctx);
Cmd print_metadata(const Element& element, Ctx& ctx);
Cmd print_quoted_string(Ctx& ctx, std::string_view text);
Cmd print_block_comment(Ctx& ctx, std::string_view body, bool keep_trailing_whitespace);
Cmd print_metadata_body_feature(const Element& member, Ctx& ctx, const Element* previous);

// ---------------------------------------------------------------------------------------------------
// Expressions (expressions.cpp)

std::optional<Operator> expression_operator(const Element& element);
int precedence(const Element& element);
Cmd parenthesize(Ctx& ctx, const Cmd& command, bool wrap = true);
// The value that stands for an argument membership.
const Element* operand_element(const Element& membership);
Cmd print_operator_operand(const Element& membership, Ctx& ctx, bool nested_binary);
Cmd print_argument(const Feature& feature, Ctx& ctx);
// The argument of an argument membership, with the pragma and notes of the membership.
Cmd print_argument_member(const Element& membership, Ctx& ctx);
Cmd print_argument_list(const Element& expression, Ctx& ctx);
Cmd print_expression_body(const Element& expression, Ctx& ctx);
Cmd print_condition(const Cmd& keyword, const Element& condition, Ctx& ctx, OptionalToken parenthesize);
Cmd print_keyword_and_value(std::optional<Cmd> keyword, const Element& value, Ctx& ctx, const Cmd& printed,
                            std::optional<StringID> id);
Cmd print_assigned_value(std::optional<Cmd> op, const Element& value, Ctx& ctx, std::optional<StringID> id,
                         std::optional<Cmd> printed = std::nullopt);

Cmd print_literal_string(const Element& element, Ctx& ctx);
Cmd print_literal_rational(const Element& element, Ctx& ctx);
Cmd print_literal_integer(const Element& element, Ctx& ctx);
Cmd print_null_expression(const Element& element, Ctx& ctx);
Cmd print_feature_reference_expression(const Element& element, Ctx& ctx);
Cmd print_invocation_expression(const Element& element, Ctx& ctx);
Cmd print_constructor_expression(const Element& element, Ctx& ctx);
Cmd print_operator_expression(const Element& element, Ctx& ctx);
Cmd print_metadata_access_expression(const Element& element, Ctx& ctx);

// ---------------------------------------------------------------------------------------------------
// Connectors and flows (edges.cpp)

struct ConnectorEndsFormat {
  std::string_view first_keyword;
  FormatPreserved<OptionalKw> first_keyword_option{OptionalKw::always, false};
  std::optional<Cmd> second_keyword;
  bool hug = false;
  // The n-ary choice for two ends: an option resolved against the source, or a plain value (true: n-ary;
  // false: the kind has only the binary form, so it needs exactly two ends).
  std::variant<FormatPreserved<AlwaysNever>, bool> binary_choice = false;
  std::optional<Cmd> connector_keyword;
  Handles ends;
  // What stands between the declaration and the ends (a feature value, a flow's payload).
  DeclarationValue extra = NoValue{};
  std::optional<PrintedBody> body;
};

Cmd print_connector_end(const Element& membership, Ctx& ctx);
Handles print_each(std::span<Element* const> relationships, Ctx& ctx,
                   const std::function<Cmd(const Element&, Ctx&)>& printer);
Cmd print_connector_with_ends(const Handles* prefix, Keyword keyword, std::optional<Cmd> cross,
                              const Element& element, Ctx& ctx, ConnectorEndsFormat& format);
Cmd print_kerml_connector(std::string_view keyword, const Element& connector, Ctx& ctx,
                          ConnectorEndsFormat& format);
Cmd print_connector_as_usage(std::optional<std::string_view> keyword, const Element& usage, Ctx& ctx,
                             ConnectorEndsFormat& format);
std::optional<Cmd> print_end_cross_part(const Feature& feature, Ctx& ctx, bool sysml_form);
Cmd print_flow_end(const Element& element, Ctx& ctx);
Cmd print_flow_feature_value(const Handles* prefix, Keyword keyword, std::optional<Cmd> cross,
                             const Element& flow, const Element* payload, Ctx& ctx,
                             FormatPreserved<OptionalKw> from_option, Handles ends,
                             std::optional<PrintedBody> body);
Cmd print_flow_end_member(const Element& membership, Ctx& ctx);
Cmd print_end_reference(const Element& membership, Ctx& ctx, std::string_view descriptor);
std::span<Element* const> connector_end_relationships(const Element& element);

Cmd print_connector(const Element& element, Ctx& ctx);
Cmd print_succession(const Element& element, Ctx& ctx);
Cmd print_binding_connector(const Element& element, Ctx& ctx);
Cmd print_flow(const Element& element, Ctx& ctx);
Cmd print_succession_flow(const Element& element, Ctx& ctx);

// ---------------------------------------------------------------------------------------------------
// SysML usages, definitions, actions, states, successions (usages.cpp, actions.cpp, successions.cpp)

Cmd print_sysml_element(const Element& element, Ctx& ctx, const Element* previous);
std::optional<std::string_view> optional_usage_keyword(const Element& usage, std::string_view keyword,
                                                       const FormatPreserved<OptionalKw>& option, Ctx& ctx);
Handles usage_prefix_keywords(const Element& usage, Ctx& ctx, bool omit_ref);
Handles occurrence_usage_prefix_keywords(const Element& usage, Ctx& ctx, bool omit_ref);
using PrefixBuilder = Handles (*)(const Element& usage, Ctx& ctx, bool omit_ref);
Handles usage_prefix(const Element& usage, Ctx& ctx, bool omit_ref);
Handles occurrence_usage_prefix(const Element& usage, Ctx& ctx, bool omit_ref);
Cmd print_generic_usage(std::optional<Handles> prefix, Keyword keyword, const Element& usage, Ctx& ctx,
                        ElementPrintOptions& options, PrefixBuilder builder);
Cmd print_generic_definition(std::optional<Handles> prefix, std::string_view keyword,
                             const Element& definition, Ctx& ctx, ElementPrintOptions& options);
Cmd print_generic_occurrence_definition(std::optional<Handles> prefix, std::string_view keyword,
                                        const Element& definition, Ctx& ctx, ElementPrintOptions& options);
bool is_reference_short_form(const Element& usage, Types kind);
// Whether a `ref` option resolves to never: its fallback, or with preserve whether the usage was not
// declared `ref`.
bool omit_ref_by(const Element& usage, Ctx& ctx, const FormatPreserved<AlwaysNever>& option);

// Usages whose kind keyword follows a leading word (`perform action`, `exhibit state`): the kind keyword
// falls away for an anonymous usage that only references another when the option resolves to as-needed.
struct LeadingWordUsage {
  std::string_view leading;
  std::string_view kind;
  FormatPreserved<OptionalKw> option;
  bool omit_ref = false;
  DeclarationValue value = OwnValue{};
  BodyChoice body = DefaultBody{};
  // The words that stand for the kind keyword when the usage prints no body of its own; empty: `kind`.
  std::string_view kind_words = {};
};
Cmd print_usage_after_leading_word(const Element& usage, Ctx& ctx, LeadingWordUsage record);
Cmd print_relationships_and_body(const Element& usage, Ctx& ctx);

// The body sequence of action-like bodies.
class BodySequenceState {
 public:
  BodySequenceState() = default;
  std::optional<Cmd> append(const Element& element, std::optional<Cmd> document, Ctx& ctx);
  // A succession still held at the end of the body, printed on its own.
  std::optional<Cmd> flush(Ctx& ctx);

 private:
  struct OpenNode {
    Types kind;
    bool marked;
  };
  boost::container::small_vector<OpenNode, 16> open_;
  std::optional<Cmd> held_;
  const Element* previous_ = nullptr;
  std::size_t count_ = 0;
};

// The dispatch over metaclasses (dispatch.cpp).
Cmd print_element(const Element& element, Ctx& ctx, const Element* previous);

}  // namespace norvex::sysml::detail
