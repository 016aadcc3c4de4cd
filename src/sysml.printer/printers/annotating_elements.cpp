// Annotating elements: comments, documentation, textual representations, annotations, metadata
// features and usages with their about lists and metadata bodies.

#include "basic_parser/comments.hpp"
#include "sysml.model/types/annotation.hpp"
#include "sysml.model/types/comment.hpp"
#include "sysml.model/types/membership.hpp"
#include "sysml.printer/detail/printers.hpp"

namespace norvex::sysml::detail {

namespace {

// The about list: "about" on the same line or an indented new one, the annotated elements after it.
Cmd print_about(std::span<Element* const> annotations, Ctx& ctx, bool force_break) {
  pprinter::Doc& doc = ctx.doc();
  const Cmd before =
      force_break || ctx.format().comment_about_break == OptionalKw::always ? doc.hardline() : doc.line();
  Cmds items;
  for (Element* element : annotations) {
    const auto& annotation = static_cast<const Annotation&>(*element);
    items.push_back(print_target_reference(annotation, ctx, annotation.annotated_element()));
  }
  const Cmd joined = doc.join(std::span<const Cmd>(items), doc.concat({doc.comma(), doc.line()}));
  return doc.concat({indent(ctx, before),
                     group(ctx, indent(ctx, doc.concat({static_text(ctx, "about"),
                                                        indent(ctx, doc.concat({doc.line(), joined}))})))});
}

Cmd print_comment_locale(Ctx& ctx, std::string_view locale) {
  return group(
      ctx, indent(ctx, ctx.doc().concat({static_text(ctx, "locale "), print_quoted_string(ctx, locale)})));
}

// The inner notes not printed yet, with whether the last one is a line note.
std::optional<Cmd> print_inner_notes_of(const Element& element, Ctx& ctx, bool& last_is_line) {
  Cmds printed;
  last_is_line = false;
  for (const AstComment& comment : notes_of(element)) {
    if (comment.position != CommentPosition::inner) continue;
    if (!ctx.printer().mark_comment_printed(comment)) continue;
    printed.push_back(print_note(ctx, comment));
    last_is_line = !comment.multiline;
  }
  if (printed.empty()) return std::nullopt;
  return indent(ctx, ctx.doc().join(std::span<const Cmd>(printed), ctx.doc().hardline()));
}

}  // namespace

Cmd print_quoted_string(Ctx& ctx, std::string_view text) {
  fmt::memory_buffer buffer;
  buffer.push_back('"');
  write_escaped(buffer, text, EscapeMode::DoubleQuoted);
  buffer.push_back('"');
  return ctx.doc().text(std::string_view(buffer.data(), buffer.size()));
}

Cmd print_block_comment(Ctx& ctx, std::string_view body, bool keep_trailing_whitespace) {
  pprinter::Doc& doc = ctx.doc();
  const pprinter::BlockCommentStyle style{doc.comment_token(pprinter::CommentToken::SlashStar),
                                          doc.comment_token(pprinter::CommentToken::StarSlash),
                                          doc.comment_token(pprinter::CommentToken::SpaceStar),
                                          1,
                                          static_cast<std::uint8_t>(keep_trailing_whitespace ? 2 : 1),
                                          2};
  return doc.mark_as_root(pprinter::print_block_comment(doc, body, style));
}

Cmd print_comment(const Element& element, Ctx& ctx) {
  const auto& comment = static_cast<const Comment&>(element);
  pprinter::Doc& doc = ctx.doc();
  Cmds items;
  const std::optional<Cmd> names = print_names_after_keyword(comment, ctx);
  const std::span<Element* const> about = comment.annotations().relationships();
  const bool keyword =
      names || !about.empty() || preserved_first_value(comment, ctx, "comment", ctx.format().comment_keyword);
  if (keyword) {
    items.push_back(static_text(ctx, "comment"));
    if (names) items.push_back(*names);
  }
  bool last_is_line = false;
  if (auto inner = print_inner_notes_of(comment, ctx, last_is_line)) {
    items.push_back(doc.space());
    items.push_back(*inner);
  }
  if (!about.empty()) items.push_back(print_about(about, ctx, last_is_line));
  if (const auto locale = comment.locale()) {
    if (!items.empty()) items.push_back(indent(ctx, last_is_line ? doc.hardline() : doc.line()));
    items.push_back(print_comment_locale(ctx, *locale));
  }
  const Cmd body = print_block_comment(ctx, comment.body(), ctx.format().markdown_comments);
  if (items.empty()) return body;
  return doc.concat({group(ctx, concat(ctx, std::span<const Cmd>(items))), doc.hardline(), body});
}

Cmd print_documentation(const Element& element, Ctx& ctx) {
  const auto& documentation = static_cast<const Comment&>(element);
  pprinter::Doc& doc = ctx.doc();
  Cmds items{static_text(ctx, "doc")};
  if (auto names = print_names_after_keyword(documentation, ctx)) items.push_back(*names);
  if (auto inner = print_unprinted_inner_comments(documentation, ctx, true)) {
    items.push_back(doc.line());
    items.push_back(*inner);
  }
  if (const auto locale = documentation.locale()) {
    items.push_back(indent(ctx, doc.line()));
    items.push_back(print_comment_locale(ctx, *locale));
  }
  return doc.concat({group(ctx, concat(ctx, std::span<const Cmd>(items))), doc.hardline(),
                     print_block_comment(ctx, documentation.body(), ctx.format().markdown_comments)});
}

Cmd print_textual_representation(const Element& element, Ctx& ctx) {
  const auto& representation = static_cast<const TextualRepresentation&>(element);
  pprinter::Doc& doc = ctx.doc();
  const std::optional<Cmd> names = print_names_after_keyword(representation, ctx);
  const bool keyword =
      names || preserved_first_value(representation, ctx, "rep", ctx.format().textual_representation_keyword);
  Cmds outer;
  Cmds language;
  if (keyword) {
    outer.push_back(names ? group(ctx, doc.concat({static_text(ctx, "rep"), *names}))
                          : static_text(ctx, "rep"));
    language.push_back(ctx.format().textual_representation_language_break == OptionalKw::always
                           ? doc.hardline()
                           : doc.line());
  }
  language.push_back(static_text(ctx, "language "));
  language.push_back(print_quoted_string(ctx, representation.language().view()));
  outer.push_back(indent(ctx, concat(ctx, std::span<const Cmd>(language))));
  if (auto inner = print_unprinted_inner_comments(representation, ctx, false)) {
    outer.push_back(doc.line());
    outer.push_back(*inner);
  }
  return doc.concat({group(ctx, concat(ctx, std::span<const Cmd>(outer))), doc.hardline(),
                     print_block_comment(ctx, representation.body(), true)});
}

Cmd print_annotation(const Element& element, Ctx& ctx) {
  const auto& annotation = static_cast<const Annotation&>(element);
  const Element* annotating = annotation.owned_annotating_element();
  if (annotating != nullptr && annotating->parent_element() == &annotation) {
    return print_target_reference(annotation, ctx, annotating);
  }
  return print_target_reference(annotation, ctx, annotation.annotated_element());
}

Cmd print_metadata(const Element& element, Ctx& ctx) {
  const auto& metadata = static_cast<const Feature&>(element);
  pprinter::Doc& doc = ctx.doc();
  bool use_keyword = ctx.format().metadata_feature_keyword.fallback == KwToken::keyword;
  if (ctx.format().metadata_feature_keyword.preserve && metadata.cst_node()) {
    use_keyword = ctx.printer().source_has_token(metadata, "metadata");
  }
  const Cmd word = use_keyword ? static_text(ctx, "metadata ") : doc.character('@');
  const std::optional<Cmd> names = print_declared_names(metadata, ctx, std::nullopt, indent(ctx, doc.line()));
  std::optional<Cmd> typing_word;
  if (names) {
    bool typing_keyword = ctx.format().declaration_feature_typing.fallback == KwToken::keyword;
    if (ctx.format().declaration_feature_typing.preserve && metadata.cst_node()) {
      typing_keyword = !ctx.printer().source_has_token(metadata, ":");
    }
    typing_word = typing_keyword
                      ? static_text(ctx, ctx.mode() == PrintMode::SysML ? "defined by " : "typed by ")
                      : static_text(ctx, ": ");
  }
  const Relationship* typing = typing_relationship(metadata);
  if (typing == nullptr) throw_print_error(&metadata, "Invalid MetadataFeature - missing FeatureTyping");
  const Cmd type = print_target_reference(*typing, ctx, typing->target_element());
  Cmds pieces;
  if (metadata.prefixes().size() > 0) {
    pieces.push_back(indent(ctx, doc.fill(std::vector<Cmd>{print_prefix_metadata(metadata, ctx)})));
    pieces.push_back(doc.line());
  }
  pieces.push_back(group(ctx, names ? doc.concat({word, *names}) : word));
  pieces.push_back(indent(ctx, group(ctx, typing_word ? doc.concat({*typing_word, type}) : type)));
  std::span<Element* const> about;
  if (const auto* feature = metadata.try_cast<MetadataFeature>())
    about = feature->annotations().relationships();
  if (const auto* usage = metadata.try_cast<MetadataUsage>()) about = usage->annotations().relationships();
  Cmd head = concat(ctx, std::span<const Cmd>(pieces));
  if (!about.empty()) head = doc.concat({group(ctx, head), print_about(about, ctx, false)});
  BodyOptions body_options;
  body_options.leading_space = true;
  body_options.with_result_expression = true;
  const PrintedBody body =
      print_body_block_with(metadata, body_members(metadata), ctx, print_metadata_body_feature, body_options);
  return doc.concat({group(ctx, head), body.command});
}

Cmd print_metadata_body_feature(const Element& member, Ctx& ctx, const Element* previous) {
  (void)previous;
  if (member.type_id() != Types::FeatureMembership) return print_child_with_comments(member, ctx);
  pprinter::Doc& doc = ctx.doc();
  const Element* owned = static_cast<const Membership&>(member).owned_member_element();
  const auto* feature = as_feature(owned);
  if (feature == nullptr) throw_print_error(&member, "Invalid feature membership - missing owned feature");
  const auto first = first_explicit_heritage(*feature);
  if (!first || feature->heritage_container().relationship_types()[*first] != Types::Redefinition) {
    throw_print_error(&member, "Invalid MetadataFeature body feature - should start with redefinition");
  }
  const Element& redefinition = *feature->heritage_container().relationships()[*first];
  std::string_view redefines;
  const auto& option = ctx.format().metadata_body_feature_redefines;
  if (option.preserve && redefinition.cst_node()) {
    if (ctx.printer().source_has_token(redefinition, "redefines") ||
        ctx.printer().source_has_token(*feature, "redefines")) {
      redefines = "redefines ";
    } else if (ctx.printer().source_has_token(redefinition, ":>>") ||
               ctx.printer().source_has_token(*feature, ":>>")) {
      redefines = ":>> ";
    }
  } else if (option.fallback == OptionalKwToken::keyword) {
    redefines = "redefines ";
  } else if (option.fallback == OptionalKwToken::token) {
    redefines = ":>> ";
  }
  RelationshipFlags flags;
  flags.omit_first_word = true;
  flags.placement_override = ctx.format().multiplicity_placement == MultiPlacement::first
                                 ? MultiPlacement::first_specialization
                                 : ctx.format().multiplicity_placement;
  const std::optional<Cmd> declaration = print_declaration_relationships(*feature, ctx, flags);
  if (!declaration) throw_bad_optional_access();
  const std::string_view keyword = ctx.mode() == PrintMode::SysML ? "ref" : "feature";
  bool print_keyword = ctx.format().metadata_body_feature_keyword.fallback == AlwaysNever::always;
  if (ctx.format().metadata_body_feature_keyword.preserve && feature->cst_node()) {
    print_keyword = ctx.printer().source_has_token(*feature, keyword);
  }
  Cmds head;
  if (print_keyword) {
    head.push_back(static_text(ctx, keyword));
    head.push_back(doc.space());
  }
  head.push_back(indent(
      ctx, redefines.empty() ? *declaration : doc.concat({static_text(ctx, redefines), *declaration})));
  if (const Relationship* value = feature->feature_value_member()) {
    head.push_back(doc.space());
    head.push_back(print_child_with_comments(*value, ctx));
  }
  BodyOptions body_options;
  body_options.leading_space = true;
  body_options.with_result_expression = true;
  const PrintedBody body =
      print_body_block_with(*feature, body_members(*feature), ctx, print_metadata_body_feature, body_options);
  const Cmd printed = doc.concat({group(ctx, concat(ctx, std::span<const Cmd>(head))), body.command});
  // The membership's and the feature's notes stand around the member.
  return attach_comments(member, attach_comments(*feature, printed, ctx), ctx);
}

}  // namespace norvex::sysml::detail
