#include "basic_parser/linker.hpp"

#include <string_view>

#include "basic_parser/document_segment.hpp"
#include "core/contract.hpp"

namespace norvex {

namespace {

// Where a report about a syntax node goes; a node that was never parsed has no position.
DocumentSegment segment_of(const TSNode& node) noexcept {
  auto cst = tree_sitter::make_node(node);
  return cst ? DocumentSegment::from_cst(*cst) : DocumentSegment{};
}

void send(const LinkReporter& reporter, ReferenceID reference, DiagnosticArgs& args, fmt::string_view format,
          fmt::format_args arguments) {
  if (reporter.report != nullptr) reporter.report(reporter.context, reference, args, format, arguments);
}

Reference& reference_record(BasicDocument& document, ReferenceID id) {
  NORVEX_PRECONDITION(document.parse_result() != nullptr, "Linking a document without parse data");
  auto reference = document.reference(id);
  NORVEX_PRECONDITION(reference.has_value(), "Index {} is out of bounds for size {}", id.raw,
                      document.reference_count());
  return **reference;
}

// Gives back what a segment's earlier result holds before a new one is stored.
void release_segment(BasicDocument& document, ReferenceSegment& segment) {
  if (segment.target != nullptr && !segment.link.is_detached() && !segment.link.is_none())
    unlink(*segment.target, document, segment.link);
  segment.target = nullptr;
}

}  // namespace

namespace detail {

void check_linked_model_type(const BasicDocument& document, const std::type_info& expected) {
  NORVEX_PRECONDITION(document.model_type() == expected,
                      "Linking a document of model type {} with a linker of {}", document.model_type().name(),
                      expected.name());
}

}  // namespace detail

BasicLinker::~BasicLinker() = default;

void BasicLinker::link_references(LinkReporter reporter, BasicDocument& document, std::stop_token stop) {
  if (document.parse_result() == nullptr) return;
  const std::size_t count = document.reference_count();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!reference_record(document, ReferenceID{i}).not_attempted()) continue;
    if (stop.stop_requested()) return;
    resolve_reference(reporter, document, ReferenceID{i});
  }
}

void BasicLinker::unlink_references(BasicDocument& document) {
  if (document.parse_result() != nullptr) document.reset_references();
}

OptionalNodeRef<BasicAstNode> BasicLinker::resolve_reference(LinkReporter reporter, BasicDocument& document,
                                                             ReferenceID id) {
  const Reference& reference = reference_record(document, id);
  const std::uint32_t first = reference.first_segment;
  const std::uint32_t end = reference.end_segment;
  if (first >= end) return {};
  const TypedNode scope{reference.scope_type, reference.scope};
  const ApplyInfo info{reference.field, reference.kind, id};

  std::optional<TypedNode> result =
      resolve_first_segment(reporter, scope, document, segment_view(document, ReferenceSegmentID{first}));
  for (std::uint32_t i = first + 1; result && i < end; ++i)
    result = resolve_next_segment(reporter, *result, document, segment_view(document, ReferenceSegmentID{i}));
  if (!result) return {};
  return finish_reference(reporter, document, ReferenceTarget{scope, *result}, info);
}

std::optional<TypedNode> BasicLinker::resolve_first_segment(LinkReporter reporter, TypedNode scope,
                                                            BasicDocument& document,
                                                            const SegmentView& segment) {
  const LinkContext context{&document, &segment, reporter};
  return record_segment(document, segment, resolve_in_element_scope(scope, context));
}

std::optional<TypedNode> BasicLinker::resolve_next_segment(LinkReporter reporter, TypedNode scope_membership,
                                                           BasicDocument& document,
                                                           const SegmentView& segment) {
  const LinkContext context{&document, &segment, reporter};
  return record_segment(document, segment, resolve_in_membership_scope(scope_membership, context));
}

std::optional<TypedNode> BasicLinker::record_segment(BasicDocument& document, const SegmentView& view,
                                                     const std::optional<ResolvedSegment>& result) {
  auto segment = document.reference_segment(view.segment);
  NORVEX_PRECONDITION(segment.has_value(), "Index {} is out of bounds for size {}", view.segment.raw,
                      document.reference_segment_count());
  if (!result) {
    reference_record(document, view.reference).state = ReferenceFailed{view.segment};
    return std::nullopt;
  }
  BasicAstNode* membership = result->membership;
  NORVEX_PRECONDITION(membership != nullptr, "A lookup answered with a null membership");
  release_segment(document, **segment);
  // Same document: a counted link (untracked in an untracked document). Another document: one reference
  // on it, and unless it is untracked a back-link message holding one reference on this document.
  (*segment)->link = link_counted(*membership, result->annotation.metadata(), document);
  (*segment)->target = membership;
  return TypedNode{membership->raw_type_id(), membership};
}

OptionalNodeRef<BasicAstNode> BasicLinker::finish_reference(LinkReporter reporter, BasicDocument& document,
                                                            const ReferenceTarget& target,
                                                            const ApplyInfo& info) {
  Reference& reference = reference_record(document, info.reference);
  if (reference.first_segment >= reference.end_segment) {
    DiagnosticArgs args;
    args.segment = segment_of(reference.node);
    args.code = std::string_view("internal-error");
    args.severity = DiagnosticSeverity::error;
    send(reporter, info.reference, args, "Reference has no segments!", fmt::format_args{});
    reference.state = ReferenceFailed{ReferenceSegmentID{0}};
    return {};
  }
  const ReferenceSegmentID last{reference.end_segment - 1};
  const SegmentView view = segment_view(document, last);
  const LinkContext context{&document, &view, reporter};
  std::optional<AppliedReference> applied = apply_reference(target, info, context);
  // The application may not grow the table, but the record is fetched again all the same.
  Reference& record = reference_record(document, info.reference);
  BasicAstNode* previous = record.target();
  if (!applied || applied->element == nullptr) {
    if (previous != nullptr && previous->document() != &document)
      release_document_reference(previous->document());
    record.state = ReferenceFailed{last};
    return {};
  }
  BasicAstNode* element = applied->element;
  if (element->document() != &document) element->document()->inc_ref();
  if (previous != nullptr && previous->document() != &document)
    release_document_reference(previous->document());
  record.state = ReferenceResolved{element};
  record.application = applied->application;
  return element;
}

std::optional<TypedNode> BasicLinker::reference_scope(const BasicDocument& document, ReferenceID id) {
  const ParseResult* parsed = document.parse_result();
  if (parsed == nullptr || id.raw >= parsed->references.size()) return std::nullopt;
  const Reference& reference = parsed->references[id.raw];
  return TypedNode{reference.scope_type, reference.scope};
}

SegmentView BasicLinker::segment_view(const BasicDocument& document, ReferenceSegmentID id) {
  const ParseResult* parsed = document.parse_result();
  NORVEX_PRECONDITION(parsed != nullptr, "Linking a document without parse data");
  NORVEX_PRECONDITION(id.raw < parsed->segments.size(), "Index {} is out of bounds for size {}", id.raw,
                      parsed->segments.size());
  const ReferenceSegment& segment = parsed->segments[id.raw];
  return SegmentView{segment.name, segment.reference, id};
}

void BasicLinker::vreport_reference_error(const LinkContext& context, fmt::string_view format,
                                          fmt::format_args arguments) {
  NORVEX_PRECONDITION(context.document != nullptr && context.segment != nullptr);
  const ParseResult* parsed = context.document->parse_result();
  NORVEX_PRECONDITION(parsed != nullptr, "Reporting on a document without parse data");
  const ReferenceSegmentID id = context.segment->segment;
  NORVEX_PRECONDITION(id.raw < parsed->segments.size(), "Index {} is out of bounds for size {}", id.raw,
                      parsed->segments.size());
  DiagnosticArgs args;
  args.segment = segment_of(parsed->segments[id.raw].node);
  args.code = std::string_view("reference-error");
  args.severity = DiagnosticSeverity::error;
  send(context.reporter, context.segment->reference, args, format, arguments);
}

}  // namespace norvex
