#pragma once
// ModelBuilder: the KerML and SysML builder over the source-file builder. For every syntax node that the
// walk hands it, it decides which metaclass the node becomes, creates the element in the document, and
// assigns the node's fielded children to the element through the field tables of its language (generated
// from builder_tables.json): flags and keywords directly, names and texts through the readers, nested
// structure through the construction routines (owned members, list items, relationship bodies, ends and
// references). Names used as references become reference records with name segments and the placeholder
// of their kind, which the linker replaces later.
//
// Shape: SourceFileBuilder <- AstBuilder<ModelBuilder, SysMLTraits> (the typed document being built)
// <- ModelBuilder (language, pending list). One builder serves one build of one document on one thread;
// problems in the text are diagnostics, never exceptions.

#include <boost/unordered/unordered_flat_set.hpp>
#include <memory_resource>
#include <optional>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

#include "basic_parser/source_file_builder.hpp"
#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/feature_direction.hpp"
#include "sysml.model/flag_properties.hpp"
#include "sysml.model/references.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/transition_accessors.hpp"
#include "sysml.parser/detail/builder_tables.hpp"
#include "sysml.parser/keywords.hpp"
#include "sysml.parser/util/strings.hpp"

namespace norvex {

// The typed document that a language builder builds, bound for the duration of one build.
template <class Builder, class Traits>
class AstBuilder : public SourceFileBuilder {
 public:
  using SourceFileBuilder::SourceFileBuilder;

  // The document under construction; a builder without one is a broken contract.
  Document<Traits>& document() const {
    NORVEX_POSTCONDITION(has_value());
    return **document_;
  }
  bool has_value() const noexcept { return document_.has_value() && *document_ != nullptr; }

 protected:
  std::optional<Ref<Document<Traits>>> document_;
};

}  // namespace norvex

namespace norvex::sysml {

// Whether relationships of the metaclass own their related element whatever they are given: the owning
// memberships. (Annotations and type relationships own an element only when asked to.)
inline bool owns_by_kind(Types relationship) noexcept {
  return is_subtype_of(relationship, Types::OwningMembership);
}

class Element;
class Relationship;
class Annotation;
class GenericRelatedElements;

class ModelBuilder final : public AstBuilder<ModelBuilder, SysMLTraits> {
 public:
  // What a child in a field was built into: the element, or the placeholder of a reference with the
  // index of its record.
  struct ChildResult {
    Element* node = nullptr;
    ReferenceID reference;
    bool is_reference = false;
    // The syntax node and field the child was built from.
    CstNode cst{TSNode{}};
    std::optional<tree_sitter::FieldId> field;
  };
  // A relationship built with its target; neither is scheduled before it is attached.
  struct RelationshipResult {
    Relationship* relationship = nullptr;
    Element* target = nullptr;
    bool target_is_owned = false;
    bool valid = false;
    ChildResult target_child;
  };
  struct MadeNode {
    Element* node = nullptr;
    bool walk = true;
  };
  // Bit 8 asks `build_field_child` to create an element of the low byte's metaclass when the field is
  // absent.
  static constexpr std::uint16_t default_element = 0x100;

  explicit ModelBuilder(bool is_kerml,
                        std::pmr::memory_resource* pending_resource = std::pmr::get_default_resource());
  ~ModelBuilder() override;

  // The language data of the two grammars, each built once per process on first use.
  static const LanguageData& kerml_language();
  static const LanguageData& sysml_language();

  // Parses the document's text with the chosen grammar into its parse result, without building.
  static void parse_document(BasicDocument& document, bool is_kerml);

  // Binds the document (releasing one bound before) and begins its build from its own text document, or
  // from the given one. The returned finaliser must live until the walk has ended.
  Finalizer build(Ref<SysMLDocument> document, TextDocument* text, const BuildOptions& options);
  // Runs the walk: every work item in pre-order through `build_node`, each built node bound to its
  // syntax node. Reads the stop token after every tenth item and returns at once when stopped.
  void build_tree(std::stop_token stop = {});

  bool is_kerml() const noexcept { return is_kerml_; }

  void build_node(const WorkItem& item);
  MadeNode make_node(const WorkItem& item);
  // The node's metaclass and whether it is a reference; reports unknown node types unless silent.
  std::optional<SymbolType> node_kind(const CstNode& node, bool silent);
  // Records the reference written by the node (scope: the placeholder namespace when null) and returns
  // the placeholder of the kind with the record's index.
  std::pair<Element*, ReferenceID> build_reference(Element* scope, const CstNode& node, Types kind,
                                                   ReferenceMetadata options, bool partial,
                                                   std::optional<tree_sitter::FieldId> field = std::nullopt);
  void report_orphan(std::string_view language, const CstNode& node);

  // Typed children and relationships. A child built without `push` is scheduled by `push_built` once it is
  // attached; a relationship by `commit_relationship`, which also scopes its target's reference and
  // queues the relationship for its remaining fields.
  bool check_kind_in(const CstNode& node, Types kind, const KindSet& set);
  void report_invalid_type(const CstNode& node, Types kind, const KindSet& set);
  bool check_node_kind(const CstNode& node, Types expected);
  ChildResult build_field_child(const CstNode& parent, tree_sitter::FieldId field, const KindSet& set,
                                ReferenceMetadata options, std::uint16_t flags = 0, bool push = true);
  RelationshipResult build_relationship(Element& owner, const CstNode& node, const KindSet& allowed);
  void commit_relationship(Element& owner, const RelationshipResult& result, const CstNode& node);
  void push_built(const ChildResult& child);
  Annotation* build_annotation(Element& element, const CstNode& node);
  Annotation* finish_owned_annotation(const ChildResult& child, Relationship& owner, const CstNode& node);

  // Construction routines, driven by the rows of the builder's tables.
  Element* build_owned_member(Element& owner, const CstNode& child, const detail::OwnedMemberRow& row);
  Element* build_member_list_item(Element& owner, const CstNode& child, const detail::MemberListRow& row);
  Element* build_relationship_list_item(Element& owner, const CstNode& child,
                                        const detail::RelationshipListRow& row);
  Element* build_relationship_child(Element& relationship, const CstNode& child);
  Element* assign_end(Element& relationship, const CstNode& child, bool source);
  Element* build_referent_member(Element& assignment, const CstNode& child);
  Element* build_transition_source(Element& transition, const CstNode& child);
  Element* build_client(Element& dependency, const CstNode& child);
  Element* build_supplier(Element& dependency, const CstNode& child);
  Element* build_about(Element& element, const CstNode& child);
  // A reference node to an element of the set's first kind; null for other nodes.
  Element* build_typed_reference(Element* scope, const CstNode& child, ReferenceMetadata options,
                                 const KindSet& set, Types kind);

  // Names, texts and visibility.
  void report_unsupported_field(std::string_view label, Types kind, const CstNode& child);
  Element* read_declared_name(Element& element, const CstNode& child);
  Element* read_declared_short_name(Element& element, const CstNode& child);
  Element* read_comment_body(Element& element, const CstNode& child);
  Element* read_representation_body(Element& element, const CstNode& child);
  Element* read_language(Element& element, const CstNode& child);
  Element* read_locale(Element& element, const CstNode& child);
  Element* read_literal_string_value(Element& element, const CstNode& child);
  Element* read_literal_rational(Element& element, const CstNode& child);
  Element* read_literal_integer(Element& element, const CstNode& child);
  Element* read_literal_boolean(Element& element, const CstNode& child);
  Element* read_visibility(Element& element, const CstNode& child);
  Element* report_expose_visibility(Element& element, const CstNode& child);
  Element* apply_filter_visibility(Element& element, const CstNode& child);
  // The node's text with quotes dropped and escapes resolved; invalid escapes are reported.
  fmt::memory_buffer read_string_literal(const CstNode& child);

  // The keyword readers: the text read as a keyword of the enumeration, or empty after the report
  // "Cannot interpret '{}' as {}" at the child.
  std::optional<FeatureDirectionKind> read_feature_direction(const CstNode& child, std::string_view text);
  std::optional<VisibilityKind> read_visibility_kind(const CstNode& child, std::string_view text);
  std::optional<ExplicitOperator> read_explicit_operator(const CstNode& child, std::string_view text);
  std::optional<PortionKind> read_portion_kind(const CstNode& child, std::string_view text);
  std::optional<StateSubactionKind> read_state_subaction_kind(const CstNode& child, std::string_view text);
  std::optional<TriggerKind> read_trigger_kind(const CstNode& child, std::string_view text);

  // Keyword fields: each property is written only when its keyword reads.
  Element* assign_direction(Element& element, const CstNode& child);
  Element* assign_operator(Element& element, const CstNode& child);
  Element* assign_portion_kind(Element& element, const CstNode& child);
  Element* assign_requirement_constraint_kind(Element& element, const CstNode& child);
  Element* assign_state_subaction_kind(Element& element, const CstNode& child);
  Element* assign_trigger_kind(Element& element, const CstNode& child);

  // Normalises the note's text first, and names documentation notes "doc-note".
  std::optional<NodeLink> select_comment_owner(AstComment& note, const CommentCandidates& candidates,
                                               const PendingComment& pending) override;

  // Reports an invalid escape at the byte offset of its backslash.
  void report_invalid_escape(std::size_t offset, std::string_view rest);
  // The callback that reports invalid escapes of names and literals through this builder.
  InvalidEscapeCb escape_reporter() noexcept;

  // Runs the field step of the builder's language; a child without a known field is an orphan.
  Element* dispatch_field(Element& element, const CstNode& child, std::optional<tree_sitter::FieldId> field);

 private:
  Element& create(Types kind);
  // A holder owns a relationship node met without an owner, so that it is still well formed.
  Element& make_holder(Types kind, const CstNode& node);
  Element* mark_walked(Element* node);
  void queue(Element& owner, Element& node, const CstNode& cst);
  // Releases elements built for an item that was refused before they were attached or scheduled.
  void release_unattached(Element* relationship, Element* element);
  void fill_parameter(Element& owner, const detail::SlotRow& slot, bool always);
  Element* put_member(Element& owner, const detail::OwnedMemberRow& row, Types relationship,
                      const ChildResult& member, const CstNode& node);
  // Empty when the owner's list takes an item of the row now; otherwise the kind that stands in its way.
  std::optional<Types> list_refusal(Element& owner, detail::MemberList list);
  Relationship* attach_list_member(Element& owner, const detail::MemberListRow& row, Element& member);
  std::optional<std::uint8_t> read_keyword_of(const KeywordEnumeration& enumeration, const CstNode& child,
                                              std::string_view text);
  // The scope of a reference met without a parent: the element of its deepest enclosing syntax node
  // that is no error node, and whether the reference stands in an error node.
  std::pair<Element*, bool> reference_scope_from_tree(const CstNode& node);

  bool is_kerml_;
  std::pmr::vector<WorkItem> pending_;
  // Nodes that a handler returned and that were walked then, so that their queued items are skipped.
  boost::unordered_flat_set<const BasicAstNode*> walked_;
  std::optional<tree_sitter::FieldId> current_field_;
};

}  // namespace norvex::sysml
