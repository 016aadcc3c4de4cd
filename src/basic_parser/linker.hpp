#pragma once
// BasicLinker: the language-independent half of linking. It walks a document's reference table,
// resolves every reference segment by segment, records each segment's result (the membership found,
// the link word with the lookup annotation, the document references and back-link message of a
// result in another document) and finally applies the resolved element to the relationship that
// holds the reference, recording the outcome in the reference record. Three pure virtual operations
// supply the language's rules: the lookup of a first segment from the reference's scope, the lookup
// of a further segment inside the previous segment's membership, and the application.
//
// Besides the whole loop (`link_references`), the steps are public so that the semantic worker can
// resolve references on demand: `resolve_first_segment`, `resolve_next_segment`, `finish_reference`
// and `reference_scope`.
//
// Threads: a linker serves one thread at a time. The caller holds the lock of the document being
// linked; other documents are only read, apart from their reference counts and the back-link
// messages posted to their queues, which are safe across threads.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <typeinfo>

#include "basic_parser/diagnostic.hpp"
#include "basic_parser/document.hpp"
#include "basic_parser/node_ref.hpp"
#include "basic_parser/parse_result.hpp"
#include "core/string_id.hpp"

namespace norvex {

// A model node with its one-byte metaclass identifier: the scope of a reference, a segment's result.
struct TypedNode {
  std::uint8_t type = 0;
  BasicAstNode* node = nullptr;
  friend bool operator==(const TypedNode&, const TypedNode&) = default;
};

// One name segment as lookups and reports see it: its name (holding one reference), the reference
// that owns it and its own id.
struct SegmentView {
  StringID name;
  ReferenceID reference;
  ReferenceSegmentID segment;
};

// What a lookup says besides the membership it found: a marker byte (always 1), whether the segment
// named the member by its declared name (0: by its short name), and a zero byte. The segment's link
// word carries it as its payload, so it survives a reset of the references.
struct LookupAnnotation {
  std::uint8_t marker = 1;
  std::uint8_t declared_name = 0;
  std::uint8_t reserved = 0;

  constexpr ReferenceMetadata metadata() const noexcept {
    return ReferenceMetadata{
        std::uint32_t{marker} | (std::uint32_t{declared_name} << 8) | (std::uint32_t{reserved} << 16), 0, 0};
  }
  static constexpr LookupAnnotation from(ReferenceMetadata m) noexcept {
    return {static_cast<std::uint8_t>(m.slot), static_cast<std::uint8_t>(m.slot >> 8),
            static_cast<std::uint8_t>(m.slot >> 16)};
  }
  friend constexpr bool operator==(LookupAnnotation, LookupAnnotation) = default;
};

// A lookup's answer: the membership through which the segment's name is visible (never null).
struct ResolvedSegment {
  BasicAstNode* membership = nullptr;
  LookupAnnotation annotation;
};

// Receives every diagnostic of linking for the reference that caused it; formats the message and keeps
// the diagnostic. Called on the linking thread.
struct LinkReporter {
  using Report = void (*)(void* context, ReferenceID reference, DiagnosticArgs& args, fmt::string_view format,
                          fmt::format_args arguments);
  void* context = nullptr;
  Report report = nullptr;
};

// What a lookup or an application knows of the reference being linked.
struct LinkContext {
  // The document whose reference table holds the reference.
  BasicDocument* document = nullptr;
  // The segment being resolved (the last one during the application).
  const SegmentView* segment = nullptr;
  LinkReporter reporter;
};

// The relationship that holds a reference and the membership found for its last segment.
struct ReferenceTarget {
  TypedNode scope;
  TypedNode target;
};

// Copied from the reference record for the application; a language's linker reads what it needs.
struct ApplyInfo {
  std::uint32_t field = 0;
  std::uint8_t kind = 0;
  ReferenceID reference;
};

// An application's answer: the element that the relationship's end now holds and the application record.
struct AppliedReference {
  BasicAstNode* element = nullptr;
  ReferenceApplication application;
};

class BasicLinker {
 public:
  BasicLinker() = default;
  BasicLinker(const BasicLinker&) = delete;
  BasicLinker& operator=(const BasicLinker&) = delete;
  virtual ~BasicLinker();

  // Resolves, in table order, every reference of the document that was not attempted yet. The stop token
  // is read before each of them; a stop leaves the rest not attempted. Nothing happens without parse data.
  virtual void link_references(LinkReporter reporter, BasicDocument& document, std::stop_token stop);
  // Returns every reference of the document to not attempted (the document's reset of references).
  virtual void unlink_references(BasicDocument& document);

  // The language's rules. The lookups report why they found nothing through `report_reference_error`.
  virtual std::optional<ResolvedSegment> resolve_in_element_scope(TypedNode scope,
                                                                  const LinkContext& context) = 0;
  virtual std::optional<ResolvedSegment> resolve_in_membership_scope(TypedNode scope,
                                                                     const LinkContext& context) = 0;
  virtual std::optional<AppliedReference> apply_reference(const ReferenceTarget& target,
                                                          const ApplyInfo& info,
                                                          const LinkContext& context) = 0;

  // Resolves one reference of the document completely and returns the applied element. A reference
  // without segments yields nothing and stays not attempted. The document must have parse data and the
  // id must be in range.
  OptionalNodeRef<BasicAstNode> resolve_reference(LinkReporter reporter, BasicDocument& document,
                                                  ReferenceID reference);
  // The per-step entry points. Each segment step looks the segment up, records the result in the
  // segment (or marks the reference failed at it) and returns the membership found.
  std::optional<TypedNode> resolve_first_segment(LinkReporter reporter, TypedNode scope,
                                                 BasicDocument& document, const SegmentView& segment);
  std::optional<TypedNode> resolve_next_segment(LinkReporter reporter, TypedNode scope_membership,
                                                BasicDocument& document, const SegmentView& segment);
  // Applies the membership found for the last segment and marks the reference resolved or failed.
  OptionalNodeRef<BasicAstNode> finish_reference(LinkReporter reporter, BasicDocument& document,
                                                 const ReferenceTarget& target, const ApplyInfo& info);
  // The relationship that holds the reference, with its metaclass; empty without parse data or for an
  // id outside the table.
  static std::optional<TypedNode> reference_scope(const BasicDocument& document, ReferenceID reference);
  // The view of a segment of a document with parse data; an id outside the table is a broken contract.
  static SegmentView segment_view(const BasicDocument& document, ReferenceSegmentID segment);

  // A "reference-error" diagnostic at the context's segment, sent through the context's reporter.
  static void vreport_reference_error(const LinkContext& context, fmt::string_view format,
                                      fmt::format_args arguments);
  template <class... Args>
  static void report_reference_error(const LinkContext& context, fmt::format_string<Args...> format,
                                     Args&&... arguments) {
    vreport_reference_error(context, fmt::string_view(format), fmt::make_format_args(arguments...));
  }

 private:
  // Stores a lookup's result in the segment, or marks the reference failed at the segment.
  static std::optional<TypedNode> record_segment(BasicDocument& document, const SegmentView& segment,
                                                 const std::optional<ResolvedSegment>& result);
};

namespace detail {
// A document of another model type than the linker's is a broken contract.
void check_linked_model_type(const BasicDocument& document, const std::type_info& expected);
}  // namespace detail

// The layer that ties a language's linker to its model documents.
template <class Derived, class Traits>
class Linker : public BasicLinker {
 public:
  void link_references(LinkReporter reporter, BasicDocument& document, std::stop_token stop) override {
    detail::check_linked_model_type(document, typeid(Traits));
    BasicLinker::link_references(reporter, document, std::move(stop));
  }
};

}  // namespace norvex
