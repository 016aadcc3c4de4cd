#include "sysml.sema/worker.hpp"

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <exception>
#include <stdexcept>
#include <variant>

#include "basic_parser/linker.hpp"
#include "basic_parser/static_index.hpp"
#include "core/contract.hpp"
#include "languageserver.documents/text_document.hpp"
#include "sysml.interpreter/compiler.hpp"
#include "sysml.linker/linker.hpp"
#include "sysml.model/document_factories.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/placeholders.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.parser/document_builder.hpp"
#include "sysml.sema/implied.hpp"
#include "sysml.sema/steps.hpp"
#include "sysml.stdlib/cached.hpp"

namespace norvex::sysml {

sema::Worker::~Worker() = default;

namespace {

// Element items: the element, its document's position in the batch, the resolution level and, where the
// item has one, the cross-subsetting flag.
struct ElementItem {
  Element* element = nullptr;
  std::uint32_t document = 0;
  std::uint8_t level = 0;
  bool cross = false;
};
struct VisitElement : ElementItem {};
struct CollectDependencies : ElementItem {};
struct PrepareElement : ElementItem {};
struct ResolveElement : ElementItem {};
struct PostTransform : ElementItem {};
struct VisitChildren : ElementItem {};

// One segment lookup: the scope (the reference's holder for the first segment, the membership found for
// the previous one otherwise), the segment's name (one reference held), the level and the ids.
struct SegmentItem {
  TypedNode scope;
  StringID name;
  std::uint8_t level = 0;
  ReferenceID reference;
  ReferenceSegmentID segment;
  std::uint32_t document = 0;
};
struct ResolveReference : SegmentItem {};
struct ResolveSegment : SegmentItem {};

// The deferred application of a reference whose last segment found an alias still being handled.
struct FinishReference {
  TypedNode found;
  bool redefinition = false;
  ApplyInfo info;
  std::uint32_t document = 0;
};

using Item = std::variant<std::monostate, ResolveReference, ResolveSegment, VisitElement, CollectDependencies,
                          PrepareElement, ResolveElement, PostTransform, FinishReference, VisitChildren>;

// Up to four ids inline; more move to the heap.
using ReferenceList = boost::container::small_vector<std::uint32_t, 4>;

bool like(const Element* element, std::initializer_list<Types> kinds) {
  if (element == nullptr) return false;
  for (Types kind : kinds)
    if (element->is(kind)) return true;
  return false;
}

bool is_metadata_kind(const Element* element) {
  if (element == nullptr) return false;
  switch (element->type_id()) {
    case Types::MetadataFeature:
    case Types::Metaclass:
    case Types::MetadataUsage:
    case Types::MetadataDefinition:
      return true;
    default:
      return false;
  }
}

// Imports and exposes (exposes are imports).
bool is_import_metaclass(Types kind) { return is_subtype_of(kind, Types::Import); }

bool is_reference_holder(Types kind) {
  switch (kind) {
    case Types::Dependency:
    case Types::Membership:
    case Types::Annotation:
    case Types::NamespaceImport:
    case Types::MembershipImport:
    case Types::Specialization:
    case Types::Subclassification:
    case Types::Subsetting:
    case Types::Redefinition:
    case Types::FeatureTyping:
    case Types::TypeFeaturing:
    case Types::FeatureInverting:
    case Types::FeatureChaining:
    case Types::ReferenceSubsetting:
    case Types::Conjugation:
    case Types::Intersecting:
    case Types::Unioning:
    case Types::Disjoining:
    case Types::Differencing:
    case Types::MembershipExpose:
    case Types::NamespaceExpose:
    case Types::ConjugatedPortTyping:
    case Types::CrossSubsetting:
      return true;
    default:
      return false;
  }
}

bool is_specialization_like_holder(Types kind) {
  switch (kind) {
    case Types::Specialization:
    case Types::Subclassification:
    case Types::Subsetting:
    case Types::Redefinition:
    case Types::FeatureTyping:
    case Types::ReferenceSubsetting:
    case Types::Conjugation:
    case Types::PortConjugation:
    case Types::ConjugatedPortTyping:
    case Types::CrossSubsetting:
      return true;
    default:
      return false;
  }
}

bool is_eager_scope(Types kind) {
  switch (kind) {
    case Types::NamespaceImport:
    case Types::Specialization:
    case Types::Subclassification:
    case Types::Subsetting:
    case Types::Redefinition:
    case Types::FeatureTyping:
    case Types::FeatureChaining:
    case Types::ReferenceSubsetting:
    case Types::Conjugation:
    case Types::MetadataAccessExpression:
    case Types::PortConjugation:
    case Types::NamespaceExpose:
    case Types::ConjugatedPortTyping:
    case Types::CrossSubsetting:
      return true;
    default:
      return false;
  }
}

bool is_referencing_expression(const Element* element) {
  if (element == nullptr) return false;
  switch (element->type_id()) {
    case Types::FeatureReferenceExpression:
    case Types::InvocationExpression:
    case Types::OperatorExpression:
    case Types::SelectExpression:
    case Types::CollectExpression:
    case Types::FeatureChainExpression:
    case Types::TriggerInvocationExpression:
    case Types::IndexExpression:
      return true;
    default:
      return false;
  }
}

bool is_connector_kind(Types kind) {
  switch (kind) {
    case Types::Connector:
    case Types::Flow:
    case Types::Succession:
    case Types::SuccessionFlow:
    case Types::BindingConnector:
    case Types::ConnectionUsage:
    case Types::InterfaceUsage:
    case Types::FlowUsage:
    case Types::AllocationUsage:
    case Types::BindingConnectorAsUsage:
    case Types::SuccessionFlowUsage:
    case Types::SuccessionAsUsage:
      return true;
    default:
      return false;
  }
}

// The level of an item pushed for one of an element's relationships.
std::uint8_t derived_level(std::uint8_t level, const Element* related) {
  if (level != 0) return level;
  return is_metadata_kind(related) ? 2 : 0;
}

// A feature whose value must be resolved together with it.
bool value_resolved_with(const Feature& feature) {
  if (feature.feature_value_member() == nullptr) return false;
  if (feature.direction().has_value() && feature.owner() && feature.owner()->is(Types::InvocationExpression))
    return false;
  const auto& heritage = feature.heritage_container();
  return heritage.size() == 0 || heritage.relationship(0).is_implied();
}

}  // namespace

class AstWorker::Impl final : public sema::Worker {
 public:
  Impl() = default;

  void enqueue(Element& element, std::uint32_t hint) override;
  void run(const ResolveContext& context, std::span<const Ref<BasicDocument>> documents,
           std::stop_token stop);
  void reset() noexcept;

 private:
  void collect();
  void standard_library_first();
  void work_loop();
  void error_node_pass();

  void enqueue_with_owners(Element& element, std::uint32_t document, std::uint8_t level, bool cross);
  void reverse_since(std::size_t mark);
  // Queues the supertypes of the implied relationships at the end of the type's heritage that are still
  // unhandled.
  void enqueue_implied_supertypes(Type& type, std::uint32_t document);
  std::optional<std::uint32_t> position_of(const BasicDocument& document) const;
  sema::SemaContext sema_context(std::uint32_t document);

  void handle(std::monostate) {}
  void handle(const VisitElement& item);
  void handle(const CollectDependencies& item);
  void handle(const PrepareElement& item);
  void handle(const ResolveElement& item);
  void handle(const PostTransform& item);
  void handle(const VisitChildren& item);
  void handle(const ResolveReference& item);
  void handle(const ResolveSegment& item);
  // Runs one segment lookup. A lookup that fails after passing through elements of the run that are
  // still unhandled (a supertype whose own references and implied supertypes are not there yet) is
  // undone and queued again behind those elements, so that its outcome does not depend on the order in
  // which documents and elements are handled; a lookup that fails otherwise is reported.
  template <class Lookup>
  std::optional<TypedNode> lookup(const Item& retry, const SegmentItem& item, Lookup&& run);
  // The elements of the run in state none that a lookup may search: from a reference's holder `start`
  // (`outward`) the holder and its owners, else the member of the membership `start` found for the
  // previous segment; and the supertypes of all of them, transitively.
  void unhandled_scopes(Element* start, bool outward, std::vector<std::pair<Element*, std::uint32_t>>& out);
  void handle(const FinishReference& item);
  void segment_result(const SegmentItem& item, std::optional<TypedNode> found);
  std::optional<std::uint32_t> locate(Element& element, const SegmentItem& item);
  LinkReporter link_reporter(std::uint32_t document);

  std::vector<Item> stack_;
  // Made with the worker and kept for its whole life.
  std::unique_ptr<vm::Compiler> compiler_ = vm::Compiler::create();
  boost::unordered_flat_map<const BasicAstNode*, ReferenceList> unresolved_;
  boost::unordered_flat_map<const BasicDocument*, std::uint32_t> positions_;
  const ResolveContext* context_ = nullptr;
  // The static index of the run's linker, when it is the KerML/SysML one.
  const StaticIndex* index_ = nullptr;
  std::optional<std::stop_token> stop_;
  std::span<const Ref<BasicDocument>> documents_;
  std::uint32_t current_ = 0;
  // The elements made active in this run; a stopped run returns those still active to none, so that a
  // later run handles them (work on them was discarded with the stack).
  std::vector<Element*> activated_;
  // The reporter adapters of the linker calls: (worker, document index) per document.
  std::vector<std::pair<Impl*, std::uint32_t>> adapters_;
  // While a lookup runs, the linker's reports wait here until the lookup is known to be final.
  struct HeldReport {
    std::uint32_t document;
    DiagnosticArgs args;
    std::string message;
  };
  bool holding_ = false;
  std::vector<HeldReport> held_;
  // The elements met by `unhandled_scopes`, in the order met, and the same as a set.
  std::vector<Element*> walk_;
  boost::unordered_flat_set<const Element*> walked_;
};

void AstWorker::Impl::run(const ResolveContext& context, std::span<const Ref<BasicDocument>> documents,
                          std::stop_token stop) {
  context_ = &context;
  auto* linker = dynamic_cast<const Linker*>(context.linker);
  index_ = linker != nullptr ? linker->index().get() : nullptr;
  stop_ = std::move(stop);
  documents_ = documents;
  adapters_.clear();
  for (std::uint32_t i = 0; i < documents.size(); ++i) adapters_.emplace_back(this, i);
  std::size_t references = 0;
  for (const auto& document : documents) references += document->reference_count();
  unresolved_.max_load_factor(0.875f);
  unresolved_.reserve(std::max(references, unresolved_.size()));

  collect();
  standard_library_first();
  work_loop();
  if (stop_->stop_requested()) return;
  error_node_pass();
  work_loop();
}

void AstWorker::Impl::reset() noexcept {
  for (Element* element : activated_)
    if (element->sema_state() == SemaState::active) element->set_sema_state(SemaState::none);
  activated_.clear();
  context_ = nullptr;
  index_ = nullptr;
  documents_ = {};
  positions_.clear();
  stop_.reset();
  unresolved_.clear();
  stack_.clear();
  current_ = 0;
  holding_ = false;
  held_.clear();
  walk_.clear();
  walked_.clear();
}

void AstWorker::Impl::collect() {
  for (std::size_t i = documents_.size(); i-- > 0;) {
    BasicDocument& document = *documents_[i];
    const auto index = static_cast<std::uint32_t>(i);
    if (auto* root = document.root_node_ptr())
      stack_.emplace_back(VisitElement{{static_cast<Element*>(root), index, 0, false}});
    positions_[&document] = index;
    for (std::size_t k = document.reference_count(); k-- > 0;) {
      Reference& reference = *document.reference(ReferenceID{static_cast<std::uint32_t>(k)}).value();
      if (reference.flags != 0) continue;
      if (reference.scope == nullptr) std::terminate();
      unresolved_[reference.scope].push_back(static_cast<std::uint32_t>(k));
    }
  }
}

void AstWorker::Impl::standard_library_first() {
  // Entries are taken whatever the tier of their document: a copy of the library opened as project files
  // is analysed in the same order as the library itself.
  if (context_->cache == nullptr) return;
  const stdlib::Cached& cache = *context_->cache;
  auto consider = [&](Element* element) {
    if (element == nullptr || element->sema_state() != SemaState::none) return;
    auto position = positions_.find(element->document());
    if (position == positions_.end()) return;
    enqueue_with_owners(*element, position->second, 0, false);
  };
  const auto metaclasses = cache.metaclasses();
  for (std::size_t i = metaclasses.size(); i-- > 0;) consider(metaclasses[i].get());
  for (Element* element :
       {static_cast<Element*>(cache.metadata_annotated_element().get()),
        static_cast<Element*>(cache.metaobject().get()),
        static_cast<Element*>(cache.tensor_measurement_reference().get()),
        static_cast<Element*>(cache.tensor_quantity_value().get()),
        static_cast<Element*>(cache.array_dimensions().get()), static_cast<Element*>(cache.array().get()),
        static_cast<Element*>(cache.collection_elements().get()),
        static_cast<Element*>(cache.ordered_collection().get()),
        static_cast<Element*>(cache.positive().get()), static_cast<Element*>(cache.natural().get()),
        static_cast<Element*>(cache.integer().get()), static_cast<Element*>(cache.rational().get()),
        static_cast<Element*>(cache.string().get()), static_cast<Element*>(cache.boolean().get()),
        static_cast<Element*>(cache.self_reference().get()), static_cast<Element*>(cache.anything().get())})
    consider(element);
  const auto supertypes = cache.implicit_supertypes();
  for (std::size_t i = supertypes.size(); i-- > 0;) consider(supertypes[i].get());
}

void AstWorker::Impl::work_loop() {
  std::size_t handled = 0;
  while (!stack_.empty()) {
    Item item = std::move(stack_.back());
    stack_.pop_back();
    std::visit([this](const auto& payload) { handle(payload); }, item);
    if (++handled % 10 == 0 && stop_ && stop_->stop_requested()) return;
  }
}

void AstWorker::Impl::error_node_pass() {
  for (std::uint32_t i = 0; i < documents_.size(); ++i) {
    BasicDocument& document = *documents_[i];
    for (const TSNode& error : document.error_nodes()) {
      const CstNode node(error);
      for (std::uint32_t c = 0; c < node.child_count(); ++c) {
        auto child = node.child(c);
        if (!child) continue;
        auto link = document.find_ast_node(*child);
        if (!link) continue;
        if (BasicAstNode* built = link->as_node()) {
          stack_.emplace_back(VisitElement{{static_cast<Element*>(built), i, 0, false}});
        } else if (auto id = link->reference_id()) {
          auto reference = document.reference(*id);
          if (!reference || (*reference)->first_segment >= (*reference)->end_segment) continue;
          const Reference& r = **reference;
          const ReferenceSegmentID first{r.first_segment};
          stack_.emplace_back(
              ResolveReference{{TypedNode{r.scope_type, r.scope}, (*document.reference_segment(first))->name,
                                0, *id, first, i}});
        }
      }
    }
  }
  std::reverse(stack_.begin(), stack_.end());
}

void AstWorker::Impl::enqueue_with_owners(Element& element, std::uint32_t document, std::uint8_t level,
                                          bool cross) {
  Element* current = &element;
  if (level == 2) {
    stack_.emplace_back(VisitElement{{current, document, 2, false}});
    auto owning = current->owning_relationship();
    current = owning ? static_cast<Element*>(owning.get()) : nullptr;
    level = 0;
  }
  while (current != nullptr && current->sema_state() == SemaState::none) {
    stack_.emplace_back(CollectDependencies{{current, document, level, cross}});
    level = 0;
    if (current->is(Types::Relationship)) {
      current = current->parent_element();
    } else {
      auto owning = current->owning_relationship();
      current = owning ? static_cast<Element*>(owning.get()) : nullptr;
    }
  }
}

void AstWorker::Impl::enqueue(Element& element, std::uint32_t hint) {
  const BasicDocument* document = element.document();
  if (hint < documents_.size() && documents_[hint].get() == document) {
    enqueue_with_owners(element, hint, 1, true);
  } else if (current_ < documents_.size() && documents_[current_].get() == document) {
    enqueue_with_owners(element, current_, 1, true);
  } else if (auto position = positions_.find(document); position != positions_.end()) {
    enqueue_with_owners(element, position->second, 1, true);
  }
}

void AstWorker::Impl::reverse_since(std::size_t mark) {
  if (stack_.size() > mark + 1)
    std::reverse(stack_.begin() + static_cast<std::ptrdiff_t>(mark), stack_.end());
}

std::optional<std::uint32_t> AstWorker::Impl::position_of(const BasicDocument& document) const {
  auto position = positions_.find(&document);
  if (position == positions_.end()) return std::nullopt;
  return position->second;
}

sema::SemaContext AstWorker::Impl::sema_context(std::uint32_t document) {
  current_ = document;
  sema::SemaContext context;
  context.cache = context_->cache;
  context.index = index_;
  context.worker = this;
  context.compiler = compiler_.get();
  context.reporter = context_->reporter;
  context.document_index = document;
  return context;
}

void AstWorker::Impl::handle(const VisitElement& item) {
  if (item.element->is(Types::Feature))
    stack_.emplace_back(PostTransform{{item.element, item.document, 0, false}});
  stack_.emplace_back(VisitChildren{{item.element, item.document, item.level, false}});
  handle(CollectDependencies{{item.element, item.document, item.level, true}});
}

void AstWorker::Impl::handle(const CollectDependencies& item) {
  Element& element = *item.element;
  if (element.sema_state() != SemaState::none) return;
  element.set_sema_state(SemaState::active);
  activated_.push_back(&element);
  const std::size_t mark = stack_.size();
  const std::uint32_t d = item.document;
  auto visit = [&](Element* e, std::uint8_t level) {
    if (e != nullptr) stack_.emplace_back(VisitElement{{e, d, level, false}});
  };
  if (auto* ns = element.try_cast<Namespace>()) {
    auto* type = element.try_cast<Type>();
    if (type != nullptr) {
      const auto& prefixes = ns->prefixes();
      for (std::size_t i = 0; i < prefixes.size(); ++i) visit(&prefixes.relationship(i), 2);
      const auto& heritage = type->heritage_container();
      for (std::size_t i = 0; i < heritage.size(); ++i) {
        if (heritage.relationship_types()[i] == Types::CrossSubsetting && !item.cross) continue;
        visit(&heritage.relationship(i), derived_level(item.level, heritage.related_elements()[i]));
      }
      const auto& relationships = type->type_relationships_container();
      for (std::size_t i = 0; i < relationships.size(); ++i)
        visit(&relationships.relationship(i), derived_level(item.level, relationships.related_elements()[i]));
    }
    const auto& children = ns->children();
    for (std::size_t i = 0; i < children.size(); ++i)
      if (is_import_metaclass(children.relationship_types()[i]))
        visit(&children.relationship(i), derived_level(item.level, children.related_elements()[i]));
    if (type != nullptr) {
      for (std::size_t i = 0; i < children.size(); ++i)
        if (is_subtype_of(children.relationship_types()[i], Types::OwningMembership) &&
            is_metadata_kind(children.related_elements()[i]))
          visit(&children.relationship(i), 2);
      if (Relationship* multiplicity = type->declared_multiplicity_member()) visit(multiplicity, 2);
      if (auto* feature = element.try_cast<Feature>(); feature != nullptr && value_resolved_with(*feature))
        visit(feature->feature_value_member(), 2);
      // The rules of an invocation or a constructor read the type it instantiates (its arguments redefine
      // that type's parameters): the reference naming the type is resolved first.
      if (element.type_id() == Types::InvocationExpression ||
          element.type_id() == Types::ConstructorExpression)
        if (Membership* named = instantiated_type_membership(element.cast<InstantiationExpression>());
            named != nullptr && named->type_id() == Types::Membership)
          visit(named, derived_level(item.level, named->member_element()));
    }
    // The transition's source is pushed here to keep the order listed; its owners come with it.
    if (auto* transition = element.try_cast<TransitionUsage>();
        transition != nullptr && transition->source_member())
      enqueue_with_owners(*transition->source_member(), d, 2, false);
    stack_.emplace_back(PrepareElement{{&element, d, 0, item.cross}});
  }
  reverse_since(mark);
  if (is_reference_holder(element.type_id())) {
    stack_.emplace_back(PrepareElement{{&element, d, 0, item.cross}});
    std::uint8_t level = item.level;
    if (level == 0 && is_specialization_like_holder(element.type_id())) level = 1;
    if (auto found = unresolved_.find(&element); found != unresolved_.end()) {
      BasicDocument& document = *documents_[d];
      for (std::uint32_t id : found->second) {
        const Reference& reference = *document.reference(ReferenceID{id}).value();
        if (reference.first_segment >= reference.end_segment) continue;
        const ReferenceSegmentID first{reference.first_segment};
        stack_.emplace_back(
            ResolveReference{{TypedNode{static_cast<std::uint8_t>(element.type_id()), &element},
                              (*document.reference_segment(first))->name, level, ReferenceID{id}, first, d}});
      }
    }
    if (Element* owner = element.parent_element()) enqueue_with_owners(*owner, d, 0, true);
    return;
  }
  if (!element.is(Types::Namespace)) handle(PrepareElement{{&element, d, 0, item.cross}});
}

void AstWorker::Impl::handle(const PrepareElement& item) {
  stack_.emplace_back(ResolveElement{{item.element, item.document, item.level, item.cross}});
  const std::size_t mark = stack_.size();
  const sema::SemaContext context = sema_context(item.document);
  sema::prepare_element(*item.element, context);
  reverse_since(mark);
  if (auto* type = item.element->try_cast<Type>()) enqueue_implied_supertypes(*type, item.document);
  if (stack_.size() == mark) {
    Item top = std::move(stack_.back());
    stack_.pop_back();
    handle(std::get<ResolveElement>(top));
  }
}

void AstWorker::Impl::handle(const ResolveElement& item) {
  Element& element = *item.element;
  const sema::SemaContext context = sema_context(item.document);
  sema::apply_semantic_rules(element, context);
  element.set_sema_state(SemaState::resolved);
  auto* type = element.try_cast<Type>();
  if (type == nullptr) return;
  const std::size_t mark = stack_.size();
  const auto& children = type->children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!is_subtype_of(children.relationship_types()[i], Types::OwningMembership)) continue;
    Element* member = children.related_elements()[i];
    if (member == nullptr || member->parent_element() != &children.relationship(i)) continue;
    auto* feature = member->try_cast<Feature>();
    if (feature == nullptr || feature->sema_state() != SemaState::none) continue;
    const auto& heritage = feature->heritage_container();
    bool now = false;
    for (std::size_t h = 0; h < heritage.size() && !now; ++h)
      now = is_subtype_of(heritage.relationship_types()[h], Types::Redefinition) &&
            !heritage.relationship(h).is_implied();
    if (!now) now = !feature->declared_name() && !feature->declared_short_name() && heritage.size() != 0;
    if (!now) continue;
    stack_.emplace_back(CollectDependencies{{&children.relationship(i), item.document, 0, false}});
    stack_.emplace_back(CollectDependencies{{feature, item.document, 0, false}});
  }
  reverse_since(mark);
  // The rules have just added the implied supertypes; they come first, so that lookups through this type
  // (from its features, its children and other elements) see their members and their own supertypes.
  enqueue_implied_supertypes(*type, item.document);
}

void AstWorker::Impl::enqueue_implied_supertypes(Type& type, std::uint32_t document) {
  const auto& heritage = type.heritage_container();
  for (std::size_t i = heritage.size(); i-- > 0;) {
    if (!heritage.relationship(i).is_implied()) break;
    Element* general = heritage.related_elements()[i];
    if (general != nullptr && general->sema_state() == SemaState::none) enqueue(*general, document);
  }
}

void AstWorker::Impl::handle(const PostTransform& item) {
  if (item.element->sema_state() != SemaState::resolved) return;
  const sema::SemaContext context = sema_context(item.document);
  sema::post_transform(*item.element, context);
  item.element->set_sema_state(SemaState::cached);
}

void AstWorker::Impl::handle(const VisitChildren& item) {
  Element& element = *item.element;
  const std::uint32_t d = item.document;
  std::vector<Element*> children;
  // The elements that the element's typed visit shows: owned relationships and owned elements.
  EachElementVisitor collector{[&](Element* child) {
    if (child != nullptr) children.push_back(child);
  }};
  element.visit_all_owned(collector);
  const std::size_t mark = stack_.size();
  for (Element* child : children) {
    const std::uint8_t level = item.level == 0 && is_metadata_kind(child) ? 2 : item.level;
    stack_.emplace_back(VisitElement{{child, d, level, false}});
  }
  reverse_since(mark);
  auto* type = element.try_cast<Type>();
  if (type == nullptr) return;
  const auto& rows = type->children();
  for (std::size_t i = rows.size(); i-- > 0;) {
    if (!is_subtype_of(rows.relationship_types()[i], Types::FeatureMembership)) continue;
    Element* member = rows.related_elements()[i];
    auto* feature = member != nullptr ? member->try_cast<Feature>() : nullptr;
    if (feature == nullptr || !feature->is_end()) continue;
    stack_.emplace_back(CollectDependencies{{feature, d, 0, true}});
    stack_.emplace_back(CollectDependencies{{&rows.relationship(i), d, 0, true}});
  }
  if (!is_connector_kind(element.type_id())) return;
  const bool kerml = element.is(Types::Connector);
  auto ends =
      kerml ? connector_ends(element.cast<Connector>()) : connector_ends(element.cast<ConnectorAsUsage>());
  const auto relationships = ends.relationships();
  const auto features = ends.end_features();
  if (!kerml && (relationships.empty() || relationships[0] == nullptr ||
                 !relationships[0]->is(Types::EndFeatureMembership)))
    return;
  for (std::size_t i = relationships.size(); i-- > 0;) {
    if (features[i] != nullptr) stack_.emplace_back(CollectDependencies{{features[i], d, 0, true}});
    if (relationships[i] != nullptr) stack_.emplace_back(CollectDependencies{{relationships[i], d, 0, true}});
  }
}

LinkReporter AstWorker::Impl::link_reporter(std::uint32_t document) {
  return LinkReporter{&adapters_[document], [](void* data, ReferenceID, DiagnosticArgs& args,
                                               fmt::string_view format, fmt::format_args arguments) {
                        auto& [self, index] = *static_cast<std::pair<Impl*, std::uint32_t>*>(data);
                        if (self->holding_) {
                          std::string message = fmt::vformat(format, arguments);
                          self->held_.push_back(HeldReport{index, std::move(args), std::move(message)});
                          return;
                        }
                        self->context_->reporter(index, args, format, arguments);
                      }};
}

void AstWorker::Impl::handle(const ResolveReference& item) {
  BasicDocument& document = *documents_[item.document];
  const Reference& reference = *document.reference(item.reference).value();
  if (!reference.not_attempted()) return;
  const ParseResult& parsed = *document.parse_result();
  for (std::uint32_t s = reference.first_segment; s < reference.end_segment; ++s)
    if (parsed.segments[s].target != nullptr) return;
  const SegmentView view{item.name, item.reference, item.segment};
  auto found = lookup(item, item, [&] {
    return context_->linker->resolve_first_segment(link_reporter(item.document), item.scope, document, view);
  });
  if (found || !reference.not_attempted()) segment_result(item, found);
}

void AstWorker::Impl::handle(const ResolveSegment& item) {
  BasicDocument& document = *documents_[item.document];
  const SegmentView view{item.name, item.reference, item.segment};
  auto found = lookup(item, item, [&] {
    return context_->linker->resolve_next_segment(link_reporter(item.document), item.scope, document, view);
  });
  if (found || !document.reference(item.reference).value()->not_attempted()) segment_result(item, found);
}

template <class Lookup>
std::optional<TypedNode> AstWorker::Impl::lookup(const Item& retry, const SegmentItem& item, Lookup&& run) {
  holding_ = true;
  std::optional<TypedNode> found;
  try {
    found = run();
  } catch (...) {
    holding_ = false;
    held_.clear();
    throw;
  }
  holding_ = false;
  std::vector<std::pair<Element*, std::uint32_t>> unhandled;
  if (!found) {
    const bool first = std::holds_alternative<ResolveReference>(retry);
    unhandled_scopes(static_cast<Element*>(item.scope.node), first, unhandled);
  }
  if (!unhandled.empty()) {
    held_.clear();
    documents_[item.document]->reference(item.reference).value()->state = ReferenceNotAttempted{};
    stack_.push_back(retry);
    for (auto [element, position] : unhandled)
      if (element->sema_state() == SemaState::none) enqueue_with_owners(*element, position, 1, true);
    return std::nullopt;
  }
  for (HeldReport& report : held_)
    context_->reporter(report.document, report.args, "{}", fmt::make_format_args(report.message));
  held_.clear();
  return found;
}

void AstWorker::Impl::unhandled_scopes(Element* start, bool outward,
                                       std::vector<std::pair<Element*, std::uint32_t>>& out) {
  walk_.clear();
  walked_.clear();
  auto add = [&](Element* element) {
    if (element == nullptr || is_placeholder(*element)) return;
    if (walked_.insert(element).second) walk_.push_back(element);
  };
  if (outward) {
    for (Element* owner = start; owner != nullptr; owner = owner->parent_element()) add(owner);
  } else if (start != nullptr && start->is(Types::Membership)) {
    add(start->cast<Membership>().member_element());
  }
  for (std::size_t i = 0; i < walk_.size(); ++i) {
    Element* element = walk_[i];
    if (element->sema_state() == SemaState::none)
      if (auto position = position_of(*element->document())) out.emplace_back(element, *position);
    if (auto* type = element->try_cast<Type>()) {
      const auto& heritage = type->heritage_container();
      for (std::size_t h = 0; h < heritage.size(); ++h) add(heritage.related_elements()[h]);
    }
  }
}

std::optional<std::uint32_t> AstWorker::Impl::locate(Element& element, const SegmentItem& item) {
  const BasicDocument* document = element.document();
  if (document == documents_[item.document].get()) return item.document;
  if (auto position = position_of(*document)) return position;
  if (is_placeholder(element)) return std::nullopt;
  Element* shown = &element;
  if (element.is(Types::OwningMembership))
    if (Element* owned = element.cast<Membership>().owned_member_element()) shown = owned;
  DiagnosticArgs args;
  const ParseResult* parsed = documents_[item.document]->parse_result();
  auto cst = tree_sitter::make_node(parsed->segments[item.segment.raw].node);
  args.segment = cst ? DocumentSegment::from_cst(*cst) : DocumentSegment{};
  args.code = std::string_view("internal-error");
  args.severity = DiagnosticSeverity::error;
  const std::string path = element_path(*shown);
  const std::string url(shown->document()->url().buffer());
  context_->reporter(
      item.document, args,
      "Reference was resolved to an incomplete element that is not a part of this AstWorker - {} in {}",
      fmt::make_format_args(path, url));
  return std::nullopt;
}

void AstWorker::Impl::segment_result(const SegmentItem& item, std::optional<TypedNode> found) {
  BasicDocument& document = *documents_[item.document];
  const Reference& reference = *document.reference(item.reference).value();
  const bool last = item.segment.raw + 1 == reference.end_segment;
  if (!last && found) {
    const ReferenceSegmentID next{item.segment.raw + 1};
    stack_.emplace_back(ResolveSegment{{*found, (*document.reference_segment(next))->name, item.level,
                                        item.reference, next, item.document}});
  }
  if (!found) return;
  Element& element = static_cast<Element&>(*found->node);
  Element* target = &element;
  if (element.is(Types::Membership)) {
    Element* member = element.cast<Membership>().member_element();
    const bool pending_alias =
        element.type_id() == Types::Membership && element.sema_state() < SemaState::resolved;
    if (member != nullptr && !pending_alias) target = member;
  }
  const SemaState state = is_placeholder(*target) ? SemaState::none : target->sema_state();
  const bool placeholder = is_placeholder(*target);

  std::optional<FinishReference> pending;
  if (last && reference.flags == 0)
    pending = FinishReference{*found, reference.scope_type == static_cast<std::uint8_t>(Types::Redefinition),
                              ApplyInfo{reference.field, reference.kind, item.reference}, item.document};
  auto apply = [&] {
    if (pending) handle(*pending);
  };
  if (!placeholder && state >= SemaState::resolved) return apply();
  const auto scope = BasicLinker::reference_scope(document, item.reference);
  NORVEX_PRECONDITION(scope.has_value(), "Reference {} has no scope", item.reference.raw);
  if (!placeholder && state == SemaState::active) return apply();
  const auto position = placeholder ? std::nullopt : locate(*target, item);
  if (!position) return apply();
  const auto scope_kind = static_cast<Types>(scope->type);
  const auto& scope_element = static_cast<const Element&>(*scope->node);
  const bool queue =
      !last || item.level != 0 || is_eager_scope(scope_kind) ||
      (is_subtype_of(scope_kind, Types::Import) && scope_element.flag(flags::import_recursive)) ||
      (scope_kind == Types::Membership && is_referencing_expression(scope_element.parent_element()));
  if (!queue) return apply();
  if (pending && element.type_id() == Types::Membership) {
    stack_.emplace_back(*pending);
    pending.reset();
  }
  const bool cross = !is_import_metaclass(static_cast<Types>(item.scope.type));
  if (element.is(Types::Membership)) {
    Element* member = element.cast<Membership>().member_element();
    if (member != nullptr && !is_placeholder(*member) && member->sema_state() == SemaState::none)
      if (auto member_position = locate(*member, item)) {
        // Whether a feature reference is model-level evaluable depends on the referenced feature's
        // value: a valued feature is handled whole, its value included, before the reference.
        const bool valued = scope_kind == Types::Membership && scope_element.parent_element() != nullptr &&
                            scope_element.parent_element()->type_id() == Types::FeatureReferenceExpression &&
                            member->is(Types::Feature) &&
                            member->cast<Feature>().feature_value_member() != nullptr;
        enqueue_with_owners(*member, *member_position, valued ? 2 : item.level, cross);
      }
  }
  // The membership is handled in its own document, which an alias may not share with its member.
  if (auto own = position_of(*element.document())) enqueue_with_owners(element, *own, item.level, cross);
  apply();
}

void AstWorker::Impl::handle(const FinishReference& item) {
  BasicDocument& document = *documents_[item.document];
  const auto scope = BasicLinker::reference_scope(document, item.info.reference);
  NORVEX_PRECONDITION(scope.has_value(), "Reference {} has no scope", item.info.reference.raw);
  context_->linker->finish_reference(link_reporter(item.document), document,
                                     ReferenceTarget{*scope, item.found}, item.info);
  if (!item.redefinition) return;
  const Reference& reference = *document.reference(item.info.reference).value();
  auto& holder = static_cast<Element&>(*reference.scope);
  NORVEX_PRECONDITION(holder.is(Types::Redefinition), "Cannot cast {} to {}", holder.type_id(),
                      Types::Redefinition);
  sema::record_redefinition(holder.cast<Relationship>());
}

AstWorker::AstWorker() : impl_(std::make_unique<Impl>()) {}
AstWorker::~AstWorker() = default;
AstWorker::AstWorker(AstWorker&& other) noexcept = default;
AstWorker& AstWorker::operator=(AstWorker&& other) noexcept = default;

void AstWorker::resolve(const ResolveContext& context, std::span<const Ref<BasicDocument>> documents,
                        std::stop_token stop) {
  NORVEX_PRECONDITION(context.linker != nullptr, "A run needs a linker");
  struct Reset {
    Impl& impl;
    ~Reset() { impl.reset(); }
  } reset{*impl_};
  impl_->run(context, documents, std::move(stop));
}

void report_with_evaluation_trace(const SemaReporter& reporter, std::uint32_t document_index,
                                  std::span<Element* const> stack, DiagnosticArgs& args,
                                  fmt::string_view format, fmt::format_args arguments) {
  if (!stack.empty() && stack[0] != nullptr) args.segment = NodeSegmentSource{stack[0]};
  for (std::size_t i = 1; i < stack.size(); ++i) {
    const Element& element = *stack[i];
    DiagnosticRelatedInformation related;
    related.uri = element.document()->url();
    related.segment = DocumentSegment::from_node(element);
    related.message = fmt::format("#{} Evaluating {}", i, element_path(element));
    related.document = element.document();
    args.related_information.push_back(std::move(related));
  }
  reporter(document_index, args, format, arguments);
}

BuildFromTextResult build_from_text(const BuildFromTextOptions& options, std::string_view text) {
  if (!options.index || !options.cache)
    throw std::invalid_argument("build_from_text needs an index and a cache");
  BuildFromTextResult result;
  DocumentOptions document_options;
  document_options.language = StringID("plaintext");
  document_options.tier = options.tier;
  document_options.reference_tracking = ReferenceTracking::Untracked;
  result.document = make_document_st(std::move(document_options));
  result.document->set_text_document(make_text_document_st(
      TextDocumentData{boost::urls::url{}, StringID("plaintext"), std::pmr::string(text), 0, nullptr}));
  DiagnosticList syntax;
  build_model(Ref<BasicDocument>(result.document), options.kerml, BuildOptions{syntax.reporter(), false});
  result.document->set_build_state(BuildState::Parsed);
  result.diagnostics = syntax.diagnostics();
  if (!result.diagnostics.empty()) return result;

  auto linker = std::make_shared<Linker>(options.index, options.cache);
  AstWorker worker;
  auto append = [](void* data, std::uint32_t, DiagnosticArgs& args, fmt::string_view format,
                   fmt::format_args arguments) {
    static_cast<std::vector<Diagnostic>*>(data)->push_back(args.to_diagnostic(format, arguments));
  };
  const ResolveContext context{linker.get(), options.cache.get(), SemaReporter{&result.diagnostics, append}};
  const Ref<BasicDocument> batch[] = {Ref<BasicDocument>(result.document)};
  worker.resolve(context, batch);
  result.document->set_build_state(BuildState::Built);
  result.success = result.diagnostics.empty();
  return result;
}

}  // namespace norvex::sysml
