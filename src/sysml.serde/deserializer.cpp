#include "sysml.serde/deserializer.hpp"

#include <boost/uuid/string_generator.hpp>
#include <exception>
#include <utility>

#include "core/contract.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/types/element.hpp"
#include "sysml.serde/acceptance.hpp"

namespace norvex::sysml::serde {

std::string format_deserialization_message(const DeserializationMessageContext& context,
                                           fmt::string_view format, fmt::format_args args) {
  fmt::memory_buffer out;
  write_deserialization_message(out, context, format, args);
  return fmt::to_string(out);
}

DeserializationAccepter::DeserializationAccepter(Ref<SysMLDocument> document)
    : document_(std::move(document)) {}

DeserializationAccepter::~DeserializationAccepter() = default;

void DeserializationAccepter::set_document(Ref<SysMLDocument> document) {
  if (document.get() != document_.get()) document_ = std::move(document);
}

void DeserializationAccepter::clear() {
  frames_.clear();
  pending_.clear();
  for (auto& level : levels_) level.clear();
  ids_.clear();
  elements_.clear();
}

void DeserializationAccepter::report(const Location& location, std::uint8_t severity, fmt::string_view format,
                                     fmt::format_args args) const {
  if (location.is_text) {
    report(DeserializationMessageContext{location.text, severity}, format, args);
    return;
  }
  auto send = [&](fmt::string_view pointer, fmt::format_args pointer_args) {
    report(DeserializationMessageContext{FormattedText{pointer, pointer_args}, severity}, format, args);
  };
  if (location.key.empty() && location.field.empty()) {
    auto store = fmt::make_format_args(location.index);
    send("/{}", store);
  } else if (!location.position && location.field.empty()) {
    auto store = fmt::make_format_args(location.index, location.key);
    send("/{}/{}", store);
  } else if (location.field.empty()) {
    auto store = fmt::make_format_args(location.index, location.key, *location.position);
    send("/{}/{}/{}", store);
  } else if (!location.position) {
    auto store = fmt::make_format_args(location.index, location.key, location.field);
    send("/{}/{}/{}", store);
  } else {
    auto store = fmt::make_format_args(location.index, location.key, *location.position, location.field);
    send("/{}/{}/{}/{}", store);
  }
}

std::optional<AttributeCode> DeserializationAccepter::lookup_attribute(std::string_view key,
                                                                       const Location& location) const {
  auto code = map_->find(key);
  if (!code) warning(location, "Unknown attribute {:?}", key);
  return code;
}

std::optional<NodeAttribute> DeserializationAccepter::visit_node_attribute(AttributeCode code,
                                                                           std::string_view key,
                                                                           const Location& location) const {
  const Types type = current().type;
  switch (code.category) {
    case AttributeCategory::data:
      error(location, "Invalid node attribute {:?}", key);
      return std::nullopt;
    case AttributeCategory::node:
      return NodeAttribute::from_payload(code.payload);
    case AttributeCategory::ignored:
      return std::nullopt;
    case AttributeCategory::owned:
      if (has_owned_condition(code.payload) && !is_subtype_of(type, owned_condition_type(code.payload))) {
        return std::nullopt;
      }
      return NodeAttribute{.owned = true};
    case AttributeCategory::literal:
      if (is_subtype_of(type, Types::LiteralExpression)) error(location, "Invalid node attribute {:?}", key);
      return std::nullopt;
    case AttributeCategory::node_exact:
      if (type != node_condition_type(code.payload)) return std::nullopt;
      return NodeAttribute::from_payload(code.payload);
    case AttributeCategory::node_subtypes:
      if (!is_subtype_of(type, node_condition_type(code.payload))) return std::nullopt;
      return NodeAttribute::from_payload(code.payload);
  }
  return std::nullopt;
}

void DeserializationAccepter::begin_element(Element& element, std::optional<NodeSlot> slot) {
  const std::size_t depth = frames_.size();
  // A deque never moves its records, so a frame or walk entry may point at one while more are added.
  if (levels_.size() <= depth) levels_.emplace_back();
  LevelRecord& level = levels_[depth];
  level.clear();
  frames_.push_back(ElementFrame{.element = &element,
                                 .type = element.type_id(),
                                 .flags = slot ? record_flags::has_slot : std::uint8_t{0},
                                 .slot = slot.value_or(NodeSlot::crossing_feature),
                                 .level = &level});
}

void DeserializationAccepter::end_element() {
  NORVEX_PRECONDITION(!frames_.empty(), "end_element without an open frame");
  if (accept_hook_) {
    ElementFrame& top = frames_.back();
    accept_hook_(accept_hook_object_, *this, *top.element, top.level->children);
  }
  // Read after the hook: acceptance records in the frame what the owner's record must learn.
  ElementFrame frame = frames_.back();
  frame.level->clear();
  frames_.pop_back();
  constexpr std::uint8_t passed = record_flags::pending | record_flags::related_owned;
  if ((frame.related == nullptr && (frame.flags & record_flags::pending) == 0) || frames_.empty()) return;
  LevelRecord& parent = *frames_.back().level;
  auto it = parent.index.find(frame.element);
  if (it == parent.index.end()) return;
  ChildRecord& record = parent.children[it->second];
  record.related = frame.related;
  record.related_type = frame.related_type;
  record.flags = static_cast<std::uint8_t>((record.flags & ~passed) | (frame.flags & passed));
  record.pending_index = (frame.flags & record_flags::pending) != 0 ? frame.pending_index : 0;
}

ElementFrame& DeserializationAccepter::current() {
  NORVEX_PRECONDITION(!frames_.empty(), "no element is being read");
  return frames_.back();
}

const ElementFrame& DeserializationAccepter::current() const {
  NORVEX_PRECONDITION(!frames_.empty(), "no element is being read");
  return frames_.back();
}

std::span<const ChildRecord> DeserializationAccepter::current_children() const {
  return current().level->children;
}

LevelRecord& DeserializationAccepter::current_level() { return *current().level; }

Element* DeserializationAccepter::create_element(std::string_view type_name, const Location& location) {
  auto type = metaclass_by_name(type_name);
  if (!type) {
    error(location, "Invalid element type {:?}", type_name);
    return nullptr;
  }
  Element* element = document_->try_construct(*type);
  if (element == nullptr) error(location, "Invalid element type \"{}\" - is abstract", *type);
  return element;
}

Element* DeserializationAccepter::begin_new_element(std::string_view type_name, std::optional<NodeSlot> slot,
                                                    const Location& location) {
  Element* element = create_element(type_name, location);
  if (element != nullptr) begin_element(*element, slot);
  return element;
}

Element* DeserializationAccepter::begin_new_element(Types type, std::optional<NodeSlot> slot,
                                                    const Location& location) {
  if (!is_valid_type_id(type)) {
    error(location, "Invalid element type {:?}", type_name(type));
    return nullptr;
  }
  Element* element = document_->try_construct(type);
  if (element == nullptr) {
    error(location, "Invalid element type \"{}\" - is abstract", type);
    return nullptr;
  }
  begin_element(*element, slot);
  return element;
}

Element* DeserializationAccepter::begin_new_element(std::string_view type_name, std::string_view key,
                                                    const Location& location) {
  auto attribute = node_attribute_of(key, location);
  if (!attribute) return nullptr;
  return begin_new_element(type_name, attribute->has_slot ? std::optional{attribute->slot} : std::nullopt,
                           location);
}

bool DeserializationAccepter::begin_element(Element& element, std::string_view key,
                                            const Location& location) {
  auto attribute = node_attribute_of(key, location);
  if (!attribute) return false;
  begin_element(element, attribute->has_slot ? std::optional{attribute->slot} : std::nullopt);
  return true;
}

std::optional<NodeAttribute> DeserializationAccepter::node_attribute_of(std::string_view key,
                                                                        const Location& location) const {
  auto code = lookup_attribute(key, location);
  if (!code) return std::nullopt;
  return visit_node_attribute(*code, key, location);
}

bool DeserializationAccepter::register_element(std::string_view id, Element& element, std::uint64_t index,
                                               const Location& location) {
  auto uuid = parse_uuid_reported(id, location);
  if (uuid) register_element(*uuid, element, index);
  return uuid.has_value();
}

std::optional<IdEntry> DeserializationAccepter::find_reference(std::string_view id,
                                                               const Location& location) const {
  auto uuid = parse_uuid_reported(id, location);
  if (!uuid) return std::nullopt;
  return find_reference(*uuid, location);
}

void DeserializationAccepter::register_element(const UUID& id, Element& element, std::uint64_t index) {
  ids_.insert_or_assign(id, IdEntry{&element, index});
}

std::optional<IdEntry> DeserializationAccepter::find_element(const UUID& id) const {
  auto it = ids_.find(id);
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

std::optional<IdEntry> DeserializationAccepter::find_reference(const UUID& id,
                                                               const Location& location) const {
  auto entry = find_element(id);
  if (!entry) warning(location, "Could not find reference to \"{}\"", id);
  return entry;
}

std::optional<UUID> DeserializationAccepter::parse_uuid_reported(std::string_view text,
                                                                 const Location& location) const {
  try {
    return boost::uuids::string_generator()(text.begin(), text.end());
  } catch (const std::exception& e) {
    error(location, "Invalid UUID {:?}: {}", text, std::string_view{e.what()});
    return std::nullopt;
  }
}

Element& DeserializationAccepter::element_at(std::size_t index) const {
  NORVEX_PRECONDITION(index < elements_.size(), "element index {} beyond {}", index, elements_.size());
  return *elements_[index];
}

void DeserializationAccepter::release_elements(const Element* keep) {
  for (Element* element : elements_) {
    if (element != keep && element->is_alive()) document_->release_element(*element);
  }
  // Both name released elements: nothing may reach them through this state any more.
  elements_.clear();
  ids_.clear();
  frames_.clear();
  for (auto& level : levels_) level.clear();
}

void DeserializationAccepter::replace_pending(std::pmr::vector<PendingReference> pending) {
  pending_ = std::move(pending);
}

std::pmr::vector<PendingReference> DeserializationAccepter::take_pending() {
  auto taken = std::move(pending_);
  pending_ = std::pmr::vector<PendingReference>{std::pmr::new_delete_resource()};
  return taken;
}

Deserializer::Deserializer(Ref<SysMLDocument> document)
    : accepter_(std::make_unique<DeserializationAccepter>(std::move(document))) {
  install_acceptance(*accepter_);
}

Deserializer::~Deserializer() = default;

void Deserializer::reset(Ref<SysMLDocument> document) {
  accepter_->set_document(std::move(document));
  accepter_->clear();
}

std::expected<DeserializedModel, std::string> Deserializer::accept(Reader& reader, const AttributeMap& map,
                                                                   std::pmr::vector<PendingReference> pending,
                                                                   DeserializationSink sink) {
  DeserializationAccepter& a = *accepter_;
  a.replace_pending(std::move(pending));
  a.clear();
  const DeserializationSink previous = a.sink();
  a.set_sink(sink);
  struct Restore {
    DeserializationAccepter& accepter;
    DeserializationSink sink;
    ~Restore() { accepter.set_sink(sink); }
  } restore{a, previous};
  a.set_attribute_map(map);
  const auto& url = a.document().url();
  if (!url.has_scheme()) {
    auto text = std::string_view{url.buffer()};
    a.warning(
        Location::of_text("document"),
        "Deserialization target document URI has no scheme, relative URI references will fail to resolve. "
        "URI: {:?}",
        text);
  }
  auto root = reader.read(a, map);
  if (!root) return std::unexpected(std::move(root.error()));
  return DeserializedModel{a.document_ref(), root->element, a.take_pending()};
}

std::expected<DeserializedModel, std::string> Deserializer::accept(Ref<SysMLDocument> document,
                                                                   Reader& reader, const AttributeMap& map,
                                                                   std::pmr::vector<PendingReference> pending,
                                                                   DeserializationSink sink) {
  accepter_->set_document(std::move(document));
  return accept(reader, map, std::move(pending), sink);
}

std::expected<DeserializedModel, std::string> deserialize(Ref<SysMLDocument> document, Reader& reader,
                                                          const AttributeMap& map,
                                                          std::pmr::vector<PendingReference> pending,
                                                          DeserializationSink sink) {
  Deserializer deserializer{std::move(document)};
  return deserializer.accept(reader, map, std::move(pending), sink);
}

}  // namespace norvex::sysml::serde
