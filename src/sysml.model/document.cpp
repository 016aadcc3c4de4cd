#include "sysml.model/document.hpp"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/contract.hpp"
#include "sysml.model/generated/class/namespace.hpp"
#include "sysml.model/generated/class/type.hpp"
#include "sysml.model/types/detail/type_relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

namespace {

using detail::PoolDescriptor;
using ::norvex::detail::GenericArenaStorage;
using size_type = GenericArenaStorage::size_type;

const PoolDescriptor* descriptor_of(Types type) noexcept {
  auto index = pool_index_of(type);
  return index == detail::no_pool ? nullptr : detail::pool_descriptor_table[index];
}

const GenericArenaStorage& empty_pool() noexcept {
  static const GenericArenaStorage pool{std::pmr::new_delete_resource()};
  return pool;
}

Element* element_at(const PoolDescriptor& d, const GenericArenaStorage& pool, size_type flat) noexcept {
  return d.element_at(pool.blocks()[flat / d.items_per_block], flat % d.items_per_block);
}

// Collects the owned children of an element, in the order of its full child visit.
struct ChildCollector {
  std::vector<Element*>& out;
  void operator()(const TypedRef<Element>& child) const { out.push_back(child.element); }
};

void collect_children(const Element& element, std::vector<Element*>& out) {
  ChildCollector collector{out};
  auto visitor = wrap_visitor<Element>(collector);
  element.do_visit(static_cast<AstNodeVisitor<Element>&>(visitor));
}

}  // namespace

ArenaItems::iterator::value_type ArenaItems::iterator::operator*() const {
  return std::launder(
      reinterpret_cast<Element*>(static_cast<std::byte*>(it_.block().get()) + it_.item() * size_));
}

GeneratedDocument::GeneratedDocument(DocumentOptions options)
    : BasicDocument{std::move(options)}, hollow_slots_{memory_resource()} {
  void* memory = memory_resource()->allocate(sizeof(GenericArenaStorage*) * concrete_metaclass_count,
                                             alignof(GenericArenaStorage*));
  std::memset(memory, 0, sizeof(GenericArenaStorage*) * concrete_metaclass_count);
  pools_ = static_cast<GenericArenaStorage**>(memory);
}

GeneratedDocument::~GeneratedDocument() {
  detach_references();
  destroy_nodes();
  destroy_pools();
  memory_resource()->deallocate(pools_, sizeof(GenericArenaStorage*) * concrete_metaclass_count,
                                alignof(GenericArenaStorage*));
  pools_ = nullptr;
}

const std::type_info& GeneratedDocument::model_type() const noexcept { return typeid(SysMLTraits); }

const GenericArenaStorage& GeneratedDocument::pool_at(std::uint8_t index) const noexcept {
  const GenericArenaStorage* pool = pools_[index];
  return pool != nullptr ? *pool : empty_pool();
}

GenericArenaStorage& GeneratedDocument::pool_for_write(const PoolDescriptor& d) {
  GenericArenaStorage*& pool = pools_[d.pool_index];
  if (pool == nullptr) {
    auto* resource = memory_resource();
    void* memory = resource->allocate(sizeof(GenericArenaStorage), alignof(GenericArenaStorage));
    pool = std::construct_at(static_cast<GenericArenaStorage*>(memory), resource);
  }
  return *pool;
}

const GenericArenaStorage* GeneratedDocument::pool(Types type) const noexcept {
  auto index = pool_index_of(type);
  return index == detail::no_pool ? nullptr : &pool_at(index);
}

Namespace* GeneratedDocument::root() const noexcept { return static_cast<Namespace*>(root_node_ptr()); }

void GeneratedDocument::ensure_root() {
  if (root_node_ptr() != nullptr) return;
  set_root_node(&construct(Types::Namespace));
}

Element& GeneratedDocument::construct_in_pool(const PoolDescriptor& d, Types type) {
  GenericArenaStorage& pool = pool_for_write(d);
  void* slot;
  size_type flat;
  if (auto free = pool.take_free(d.items_per_block)) {
    flat = *free;
    Element* stale = element_at(d, pool, flat);
    if (is_hollow(d.pool_index, flat))
      hollow_slots_.erase(hollow_key(d.pool_index, flat));
    else
      d.destroy(stale);
    slot = stale;
  } else {
    auto position = pool.emplace_slot(d.items_per_block, d.element_size, 8);
    flat = position.block * d.items_per_block + position.item;
    slot = static_cast<std::byte*>(pool.blocks()[position.block]) + position.item * d.element_size;
  }
  try {
    return *d.construct(slot, *this, type);
  } catch (...) {
    // The slot holds no object now: give it back as released and remember that teardown must skip it.
    hollow_slots_.insert(hollow_key(d.pool_index, flat));
    pool.vrelease(flat);
    throw;
  }
}

Element& GeneratedDocument::construct(Types type) {
  if (Element* element = try_construct(type)) return *element;
  auto index = detail::checked_index(type);
  throw std::runtime_error(std::string{detail::metaclass_layouts[index].abstract_error});
}

Element* GeneratedDocument::try_construct(Types type) {
  const PoolDescriptor* d = descriptor_of(type);
  if (d == nullptr) return nullptr;
  return &construct_in_pool(*d, type);
}

std::optional<size_type> GeneratedDocument::slot_of(const PoolDescriptor& d,
                                                    const Element& element) const noexcept {
  const GenericArenaStorage& pool = pool_at(d.pool_index);
  auto block = pool.find_block(&element, d.block_bytes());
  if (!block) return std::nullopt;
  auto offset =
      reinterpret_cast<const std::byte*>(&element) - static_cast<const std::byte*>(pool.blocks()[*block]);
  return static_cast<size_type>(*block * d.items_per_block +
                                static_cast<std::size_t>(offset) / d.element_size);
}

void GeneratedDocument::release_by_type(Element& element, Types type) {
  const PoolDescriptor* d = descriptor_of(type);
  if (d == nullptr) return;
  // An element of this document has its slot, so its pool exists once the slot is found.
  const size_type slot = GenericArenaStorage::assert_idx(slot_of(*d, element));
  pools_[d->pool_index]->vrelease(slot);
}

void GeneratedDocument::reuse_by_type(Element& element, Types type) {
  const PoolDescriptor* d = descriptor_of(type);
  if (d == nullptr) return;
  const size_type slot = GenericArenaStorage::assert_idx(slot_of(*d, element));
  pools_[d->pool_index]->claim(slot, d->items_per_block);
  element.mark_alive();
}

void GeneratedDocument::release_element(Element& element) {
  // The work stack of the calling thread keeps its capacity, so releasing allocates nothing in steady
  // state; a release nested in another one (from an element hook) uses a stack of its own.
  thread_local std::vector<Element*> shared_work;
  thread_local bool in_use = false;
  std::vector<Element*> own_work;
  std::vector<Element*>& work = in_use ? own_work : shared_work;
  bool owns_shared = !in_use;
  in_use = true;
  struct Restore {
    bool owns;
    std::vector<Element*>& work;
    ~Restore() {
      if (!owns) return;
      work.clear();
      in_use = false;
    }
  } restore{owns_shared, work};
  std::size_t base = work.size();
  release_element(element, work);
  while (work.size() > base) {
    Element* next = work.back();
    work.pop_back();
    release_element(*next, work);
  }
}

void GeneratedDocument::release_element(Element& element, std::vector<Element*>& work) {
  collect_children(element, work);
  element.release();
  release_by_type(element, element.type_id());
}

void GeneratedDocument::vreuse(Element& element) {
  NORVEX_PRECONDITION(document_of(element) == this, "Cannot reuse elements from other documents");
  reuse_by_type(element, element.type_id());
}

void GeneratedDocument::add_exported(const StringID& name, Element& element) {
  NORVEX_PRECONDITION(document_of(element) == this, "Element is not exported by this document!");
  exported_names().try_emplace(name, &element);
}

const GeneratedDocument* GeneratedDocument::document_of(const Element& element) noexcept {
  return &element.document_ref();
}

void GeneratedDocument::clear_pools() noexcept {
  for (const PoolDescriptor* d : detail::pool_descriptor_table) {
    GenericArenaStorage* pool = pools_[d->pool_index];
    if (pool == nullptr) continue;
    for (auto it = pool->items(d->items_per_block); it != std::default_sentinel; ++it)
      d->element_at(it.block().get(), it.item())->release();
    pool->release_all(d->items_per_block);
  }
}

void GeneratedDocument::clear() {
  clear_pools();
  if (Element* root_element = static_cast<Element*>(root_node_ptr()))
    reuse_by_type(*root_element, root_element->type_id());
}

void GeneratedDocument::detach_all_elements() noexcept {
  for (const PoolDescriptor* d : detail::pool_descriptor_table) {
    const GenericArenaStorage* pool = pools_[d->pool_index];
    if (pool == nullptr) continue;
    for (auto it = pool->items(d->items_per_block); it != std::default_sentinel; ++it)
      d->element_at(it.block().get(), it.item())->release();
  }
}

void GeneratedDocument::detach_all() noexcept { detach_all_elements(); }

// Destroys every element ever handed out, live or released, except hollow slots, and frees the blocks.
void GeneratedDocument::destroy_pools() noexcept {
  for (const PoolDescriptor* d : detail::pool_descriptor_table) {
    GenericArenaStorage* pool = pools_[d->pool_index];
    if (pool == nullptr) continue;
    auto blocks = pool->blocks();
    auto size = pool->size(d->items_per_block);
    for (size_type flat = 0; flat < size; ++flat)
      if (!is_hollow(d->pool_index, flat)) d->destroy(element_at(*d, *pool, flat));
    auto* resource = pool->resource();
    for (void* block : blocks) resource->deallocate(block, d->block_bytes(), 8);
    std::destroy_at(pool);
    resource->deallocate(pool, sizeof(GenericArenaStorage), alignof(GenericArenaStorage));
    pools_[d->pool_index] = nullptr;
  }
}

std::optional<ElementKey> GeneratedDocument::element_key(const Element& element) const noexcept {
  const PoolDescriptor* d = descriptor_of(element.type_id());
  if (d == nullptr) return std::nullopt;
  auto flat = slot_of(*d, element);
  if (!flat) return std::nullopt;
  return ElementKey{element.type_id(), BlockPosition{*flat / d->items_per_block, *flat % d->items_per_block}};
}

const Element* GeneratedDocument::element_at_key_const(ElementKey key) const noexcept {
  const PoolDescriptor* d = descriptor_of(key.type);
  if (d == nullptr) return nullptr;
  const GenericArenaStorage& pool = pool_at(d->pool_index);
  if (!pool.contains(key.position, d->items_per_block)) return nullptr;
  void* block = pool.blocks()[key.position.block];
  if (block == nullptr) return nullptr;
  // A slot beyond those handed out, or one whose construction failed, holds no element.
  size_type flat = key.position.block * d->items_per_block + key.position.item;
  if (flat >= pool.size(d->items_per_block) || is_hollow(d->pool_index, flat)) return nullptr;
  return d->element_at(block, key.position.item);
}

Element* GeneratedDocument::element_at_key(ElementKey key) noexcept {
  return const_cast<Element*>(element_at_key_const(key));
}

ArenaItems GeneratedDocument::elements_of_type(Types type) const {
  const PoolDescriptor* d = descriptor_of(type);
  if (d == nullptr) return {};
  return ArenaItems{pool_at(d->pool_index).items(d->items_per_block), d->element_size};
}

TypedElements GeneratedDocument::elements_with_subtypes(Types type) const {
  return TypedElements{Ref<GeneratedDocument>(const_cast<GeneratedDocument&>(*this)), subtype_mask_of(type)};
}

TypedElements::iterator::iterator(Ref<GeneratedDocument> document, const char* mask)
    : document_{std::move(document)}, mask_{mask}, current_{Types::Element} {
  find_next_pool();
}

void TypedElements::iterator::find_next_pool() {
  auto i = static_cast<std::size_t>(current_);
  while (++i < metaclass_count) {
    auto type = static_cast<Types>(i);
    if (!mask_admits(mask_, type)) continue;
    ArenaItems items = document_->elements_of_type(type);
    if (items.empty()) continue;
    const PoolDescriptor* d = descriptor_of(type);
    it_ = document_->pool_at(d->pool_index).items(d->items_per_block);
    element_size_ = d->element_size;
    current_ = type;
    return;
  }
  current_ = static_cast<Types>(255);
}

TypedElements::iterator::value_type TypedElements::iterator::operator*() const {
  return {current_, std::launder(reinterpret_cast<Element*>(static_cast<std::byte*>(it_.block().get()) +
                                                            it_.item() * element_size_))};
}

TypedElements::iterator& TypedElements::iterator::operator++() {
  ++it_;
  if (it_ == std::default_sentinel) find_next_pool();
  return *this;
}

std::size_t element_size_of(Types type) noexcept {
  const PoolDescriptor* d = descriptor_of(type);
  return d == nullptr ? 0 : d->element_size;
}

bool in_placeholder_document(const Element& element) noexcept {
  return element.document()->url().buffer() == "memory://placeholders.sysml";
}

namespace {

template <class F>
bool for_each_end(const detail::TypeRelationship& relationship, F&& f) {
  const Element* source = relationship.source_end().node;
  const Element* target = relationship.target_end().node;
  if (source != nullptr && !in_placeholder_document(*source) && source != relationship.parent_element() &&
      source->parent_element() != &relationship && !f(const_cast<Element&>(*source)))
    return false;
  if (target != nullptr && !in_placeholder_document(*target) && target->parent_element() != &relationship)
    return f(const_cast<Element&>(*target));
  return true;
}

}  // namespace

bool visit_end_documents(const detail::TypeRelationship& relationship,
                         const std::function<bool(BasicDocument&)>& visitor) {
  return for_each_end(relationship, [&](Element& end) { return visitor(*end.document()); });
}

void visit_end_elements(const detail::TypeRelationship& relationship,
                        const std::function<void(Element&)>& visitor) {
  for_each_end(relationship, [&](Element& end) {
    visitor(end);
    return true;
  });
}

}  // namespace norvex::sysml

namespace norvex {

// The walk over the model's own references lives in document_dependencies.cpp.

bool Document<sysml::SysMLTraits>::visit_dependencies(
    const std::function<bool(const BasicDocument&)>& visitor) const {
  return const_cast<Document*>(this)->visit_dependencies(
      std::function<bool(BasicDocument&)>{[&](BasicDocument& d) { return visitor(d); }});
}

Document<sysml::SysMLTraits>::Document(DocumentOptions options)
    : sysml::GeneratedDocument{std::move(options)}, redefined_name_lists_{memory_resource()} {}

Document<sysml::SysMLTraits>::~Document() {
  detach_all_elements();
  destroy_redefined_name_lists();
}

sysml::RedefinedNameList& Document<sysml::SysMLTraits>::acquire_redefined_name_list() {
  if (auto free = redefined_name_lists_.take_free(redefined_name_lists_per_block))
    return static_cast<sysml::RedefinedNameList*>(
        redefined_name_lists_
            .blocks()[*free / redefined_name_lists_per_block])[*free % redefined_name_lists_per_block];
  auto position =
      redefined_name_lists_.emplace_slot(redefined_name_lists_per_block, sizeof(sysml::RedefinedNameList), 8);
  void* slot =
      static_cast<sysml::RedefinedNameList*>(redefined_name_lists_.blocks()[position.block]) + position.item;
  return *::new (slot) sysml::RedefinedNameList(memory_resource());
}

void Document<sysml::SysMLTraits>::release_redefined_name_list(sysml::RedefinedNameList& table) {
  table.entries.clear();
  constexpr std::size_t block_bytes = redefined_name_lists_per_block * sizeof(sysml::RedefinedNameList);
  auto block = redefined_name_lists_.find_block(&table, block_bytes);
  std::optional<::norvex::detail::GenericArenaStorage::size_type> index;
  if (block) {
    auto* base = static_cast<sysml::RedefinedNameList*>(redefined_name_lists_.blocks()[*block]);
    index = *block * redefined_name_lists_per_block + static_cast<std::uint32_t>(&table - base);
  }
  redefined_name_lists_.vrelease(::norvex::detail::GenericArenaStorage::assert_idx(index));
}

void Document<sysml::SysMLTraits>::destroy_redefined_name_lists() noexcept {
  auto size = redefined_name_lists_.size(redefined_name_lists_per_block);
  auto blocks = redefined_name_lists_.blocks();
  for (std::uint32_t i = 0; i < size; ++i)
    std::destroy_at(static_cast<sysml::RedefinedNameList*>(blocks[i / redefined_name_lists_per_block]) +
                    i % redefined_name_lists_per_block);
  for (void* block : blocks)
    redefined_name_lists_.resource()->deallocate(
        block, redefined_name_lists_per_block * sizeof(sysml::RedefinedNameList), 8);
  std::destroy_at(&redefined_name_lists_);
  std::construct_at(&redefined_name_lists_, memory_resource());
}

Ref<SysMLDocument> make_document(DocumentOptions options) {
  auto document = make_ref<SysMLDocument>(std::move(options));
  document->ensure_root();
  return document;
}

Ref<SysMLDocument> make_document_st(DocumentOptions options) {
  return Ref<SysMLDocument>(
      adopt_ref, new detail::ProtectedDocument<sysml::SysMLTraits, noop_mutex>(std::move(options)));
}

Ref<SysMLDocument> make_document_mt(DocumentOptions options) {
  return Ref<SysMLDocument>(
      adopt_ref, new detail::ProtectedDocument<sysml::SysMLTraits, std::shared_mutex>(std::move(options)));
}

}  // namespace norvex
