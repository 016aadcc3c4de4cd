#pragma once
// Deserialization into one target document: the receiving state of a read (`DeserializationAccepter`: the
// element frames, the child records collected per depth, the identifier map and element list of the input,
// the pending references, the report sink), the `Reader` interface that fills it, `Deserializer` with its
// `accept`, and the `DeserializedModel` a read gives: the document, the root element and the references
// left for linking. Every problem of the input is a message to the sink; nothing here throws for bad input.

#include <fmt/format.h>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/url/url.hpp>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/intrusive_refcount.hpp"
#include "core/string_id.hpp"
#include "core/uuid.hpp"
#include "sysml.model/document.hpp"
#include "sysml.serde/attribute_map.hpp"
#include "sysml.serde/enumeration_names.hpp"
#include "sysml.serde/messages.hpp"

namespace norvex::sysml::serde {

inline constexpr Types no_type = static_cast<Types>(255);

// The outcome of decoding one value: nothing, or the reason it was refused.
using DecodeResult = std::expected<void, std::string_view>;

// A non-owning reference to a callable taking (const DeserializationMessageContext&, fmt::string_view,
// fmt::format_args); a default one discards messages.
class DeserializationSink {
 public:
  using Function = void (*)(void* object, const DeserializationMessageContext& context,
                            fmt::string_view format, fmt::format_args args);

  constexpr DeserializationSink() noexcept = default;
  constexpr DeserializationSink(void* object, Function function) noexcept
      : object_(object), function_(function) {}
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, DeserializationSink>) DeserializationSink(F& callable)
  noexcept  // NOLINT(google-explicit-constructor)
      : object_(const_cast<void*>(static_cast<const void*>(&callable))),
        function_([](void* object, const DeserializationMessageContext& context, fmt::string_view format,
                     fmt::format_args args) { (*static_cast<F*>(object))(context, format, args); }) {}

  void operator()(const DeserializationMessageContext& context, fmt::string_view format,
                  fmt::format_args args) const {
    if (function_ != nullptr) function_(object_, context, format, args);
  }

 private:
  void* object_ = nullptr;
  Function function_ = nullptr;
};

// The text of a deserialization message: the rendered context, the severity name and the message.
std::string format_deserialization_message(const DeserializationMessageContext& context,
                                           fmt::string_view format, fmt::format_args args);

// Where a value of the input stands, as a JSON pointer into the array: "/{index}", "/{index}/{key}",
// "/{index}/{key}/{position}", and either with a last segment naming a member of a reference object; or a
// plain text ("document", "linker"). Rendered only when a message is.
struct Location {
  std::string_view text;
  std::uint64_t index = 0;
  std::string_view key;
  std::optional<std::uint64_t> position;
  std::string_view field;
  bool is_text = false;

  static Location of_text(std::string_view text) noexcept { return {.text = text, .is_text = true}; }
  static Location item(std::uint64_t index) noexcept { return {.index = index}; }
  static Location member(std::uint64_t index, std::string_view key) noexcept {
    return {.index = index, .key = key};
  }
  Location at(std::uint64_t p) const noexcept {
    auto copy = *this;
    copy.position = p;
    return copy;
  }
  Location with_field(std::string_view f) const noexcept {
    auto copy = *this;
    copy.field = f;
    return copy;
  }
};

// Flag bits of frames and child records.
namespace record_flags {
inline constexpr std::uint8_t has_slot = 1;
// The related element is a pending reference, at the pending index.
inline constexpr std::uint8_t pending = 2;
// The child is owned by the element of the level.
inline constexpr std::uint8_t owned = 4;
// The related element is owned by the child.
inline constexpr std::uint8_t related_owned = 8;
}  // namespace record_flags

// One owned element or reference of the element open at a level.
struct ChildRecord {
  Element* child = nullptr;
  Element* related = nullptr;
  Types child_type = no_type;
  Types related_type = no_type;
  std::uint8_t flags = 0;
  NodeSlot slot = NodeSlot::crossing_feature;
  std::uint32_t pending_index = 0;
  std::uint64_t array_index = 0;

  std::optional<NodeSlot> optional_slot() const noexcept {
    return (flags & record_flags::has_slot) != 0 ? std::optional{slot} : std::nullopt;
  }
};

// The child records of the element open at one depth, and the index of each child's first record.
struct LevelRecord {
  std::vector<ChildRecord> children;
  boost::unordered_flat_map<const Element*, std::uint32_t> index;

  void clear() noexcept {
    children.clear();
    index.clear();
  }
};

// The element whose object is being read at one depth.
struct ElementFrame {
  Element* element = nullptr;
  Element* related = nullptr;
  Types type = no_type;
  Types related_type = no_type;
  std::uint8_t flags = 0;
  NodeSlot slot = NodeSlot::crossing_feature;
  std::uint32_t pending_index = 0;
  LevelRecord* level = nullptr;
};

// A reference that the read could not resolve: the target's document URI (resolved against the reading
// document; empty without one) and element id, the element whose reference it is, where its placeholder
// stands in the referent's end list (set by acceptance) and its slot.
struct PendingReference {
  StringID document_uri;
  UUID id{};
  Element* referent = nullptr;
  std::optional<std::uint32_t> position;
  NodeSlot slot = NodeSlot::crossing_feature;
};

// A reference as parsed from its object: the document URL (empty without "@uri") and the element id.
struct StringReference {
  boost::urls::url url;
  UUID id{};
};

struct IdEntry {
  Element* element = nullptr;
  std::uint64_t index = 0;
};

class DeserializationAccepter;

// The result of a read: the root element and the index of its object in the input.
struct RootElement {
  Element* element = nullptr;
  std::uint64_t index = 0;
};

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads into the accepter's document; an ill-formed input ends with an error text.
  virtual std::expected<RootElement, std::string> read(DeserializationAccepter& accepter,
                                                       const AttributeMap& map) = 0;
};

// The receiving state of deserialization into one document. One thread at a time; the caller holds the
// document's lock for writing.
class DeserializationAccepter {
 public:
  explicit DeserializationAccepter(Ref<SysMLDocument> document);
  DeserializationAccepter(const DeserializationAccepter&) = delete;
  DeserializationAccepter& operator=(const DeserializationAccepter&) = delete;
  ~DeserializationAccepter();

  SysMLDocument& document() const noexcept { return *document_; }
  const Ref<SysMLDocument>& document_ref() const noexcept { return document_; }
  void set_document(Ref<SysMLDocument> document);

  // Empties the frames, pending references, levels, identifier map and element list, keeping their storage.
  void clear();

  // --- messages
  DeserializationSink sink() const noexcept { return sink_; }
  void set_sink(DeserializationSink sink) noexcept { sink_ = sink; }
  void report(const DeserializationMessageContext& context, fmt::string_view format,
              fmt::format_args args) const {
    sink_(context, format, args);
  }
  void report(const Location& location, std::uint8_t severity, fmt::string_view format,
              fmt::format_args args) const;
  template <class... Args>
  void error(const Location& location, fmt::format_string<Args...> format, const Args&... args) const {
    report(location, 1, format, fmt::make_format_args(args...));
  }
  template <class... Args>
  void warning(const Location& location, fmt::format_string<Args...> format, const Args&... args) const {
    report(location, 2, format, fmt::make_format_args(args...));
  }

  // --- attribute map of the running read
  const AttributeMap& attribute_map() const noexcept { return *map_; }
  void set_attribute_map(const AttributeMap& map) noexcept { map_ = &map; }
  // The code of the key, or the warning "Unknown attribute {:?}" and none.
  std::optional<AttributeCode> lookup_attribute(std::string_view key, const Location& location) const;
  // The node attribute under which a referenced element of the key's code is recorded, or none (with the
  // error "Invalid node attribute {:?}" for a data key, and for a literal key on a literal expression).
  std::optional<NodeAttribute> visit_node_attribute(AttributeCode code, std::string_view key,
                                                    const Location& location) const;

  // Called as an element's frame closes, with the child records collected for it, before its level is
  // emptied: the place where acceptance applies them. Without one the records are left as collected.
  using AcceptHook = void (*)(void* object, DeserializationAccepter& accepter, Element& element,
                              std::span<const ChildRecord> children);
  void set_accept_hook(void* object, AcceptHook hook) noexcept {
    accept_hook_object_ = object;
    accept_hook_ = hook;
  }

  // --- frames
  void begin_element(Element& element, std::optional<NodeSlot> slot = std::nullopt);
  // Applies the top element's collected children, empties its level and passes what its frame learned
  // into the owner's child record.
  void end_element();
  std::size_t depth() const noexcept { return frames_.size(); }
  // The top frame; the frame stack must not be empty.
  ElementFrame& current();
  const ElementFrame& current() const;
  std::span<const ChildRecord> current_children() const;
  // The frame below the top one (the owner of the element being accepted), or null.
  const ElementFrame* owner_frame() const noexcept {
    return frames_.size() >= 2 ? &frames_[frames_.size() - 2] : nullptr;
  }
  LevelRecord& current_level();

  // Creation and opening in one step, for readers that meet elements inside their owners: the element (or
  // null after the report of `create_element`) with its frame open, in the slot given or in that of the
  // key's node attribute; a key that gives none creates and opens nothing.
  Element* begin_new_element(std::string_view type_name, std::optional<NodeSlot> slot,
                             const Location& location);
  Element* begin_new_element(Types type, std::optional<NodeSlot> slot, const Location& location);
  Element* begin_new_element(std::string_view type_name, std::string_view key, const Location& location);
  // Opens the frame of an existing element in the slot of the key's node attribute; false when the key gives
  // none.
  bool begin_element(Element& element, std::string_view key, const Location& location);

  // --- elements and identifiers
  // A new element of the metaclass named by the text, or the error "Invalid element type {:?}" (no such
  // metaclass) or "Invalid element type \"{}\" - is abstract", and null.
  Element* create_element(std::string_view type_name, const Location& location);
  void register_element(const UUID& id, Element& element, std::uint64_t index);
  // The same for an identifier text; nothing is registered when it does not parse (reported).
  bool register_element(std::string_view id, Element& element, std::uint64_t index, const Location& location);
  std::optional<IdEntry> find_element(const UUID& id) const;
  // The entry, or the warning "Could not find reference to \"{}\"" and none.
  std::optional<IdEntry> find_reference(const UUID& id, const Location& location) const;
  std::optional<IdEntry> find_reference(std::string_view id, const Location& location) const;
  // The UUID of the text, or the error "Invalid UUID {:?}: {}" and none.
  std::optional<UUID> parse_uuid_reported(std::string_view text, const Location& location) const;
  void append_element(Element& element) { elements_.push_back(&element); }
  Element& element_at(std::size_t index) const;
  std::size_t element_count() const noexcept { return elements_.size(); }
  std::span<Element* const> elements() const noexcept { return elements_; }
  // Releases the elements of the list from the document, except the root namespace when kept, and
  // forgets them and their identifiers.
  void release_elements(const Element* keep);

  // --- data attributes (the current element)
  void accept_string(std::string_view key, std::string_view value, const Location& location);
  void accept_bool(std::string_view key, bool value, const Location& location);
  void accept_int(std::string_view key, std::int64_t value, const Location& location);
  void accept_uint(std::string_view key, std::uint64_t value, const Location& location);
  void accept_real(std::string_view key, double value, const Location& location);
  void accept_null(std::string_view key, const Location& location);
  void set_null(DataAttribute attribute, const Location& location);
  void set_bool(DataAttribute attribute, bool value, const Location& location);
  void set_int(DataAttribute attribute, std::int64_t value, const Location& location);
  void set_uint(DataAttribute attribute, std::uint64_t value, const Location& location);
  void set_real(DataAttribute attribute, double value, const Location& location);
  void set_string(DataAttribute attribute, std::string_view value, const Location& location);

  // --- enumeration setters (the current element): each refuses another attribute than its own ("invalid
  // ... attribute"), an element without the attribute ("not a ...") and, where the metaclass fixes the
  // value, another value ("... does not match default"); the forms with a location report the refusal as
  // "Invalid attribute value {}::{} ({}): {}". A transition feature kind becomes the frame's slot.
  DecodeResult set_visibility_kind(DataAttribute attribute, VisibilityKind value);
  void set_visibility_kind(DataAttribute attribute, VisibilityKind value, const Location& location);
  DecodeResult set_feature_direction(DataAttribute attribute, FeatureDirectionKind value);
  void set_feature_direction(DataAttribute attribute, FeatureDirectionKind value, const Location& location);
  DecodeResult set_portion_kind(DataAttribute attribute, PortionKind value);
  void set_portion_kind(DataAttribute attribute, PortionKind value, const Location& location);
  DecodeResult set_trigger_kind(DataAttribute attribute, TriggerKind value);
  void set_trigger_kind(DataAttribute attribute, TriggerKind value, const Location& location);
  DecodeResult set_requirement_constraint_kind(DataAttribute attribute, RequirementConstraintKind value);
  void set_requirement_constraint_kind(DataAttribute attribute, RequirementConstraintKind value,
                                       const Location& location);
  DecodeResult set_state_subaction_kind(DataAttribute attribute, StateSubactionKind value);
  void set_state_subaction_kind(DataAttribute attribute, StateSubactionKind value, const Location& location);
  DecodeResult set_transition_feature_kind(DataAttribute attribute, TransitionFeatureKind value);
  void set_transition_feature_kind(DataAttribute attribute, TransitionFeatureKind value,
                                   const Location& location);
  DecodeResult set_operator(DataAttribute attribute, Operator value);
  void set_operator(DataAttribute attribute, Operator value, const Location& location);

  // --- references (the current element)
  void set_null_reference(NodeAttribute attribute, const Location& location);
  void accept_reference(std::string_view key, Element& element, std::uint64_t index,
                        const Location& location);
  void apply_reference(NodeAttribute attribute, Element& element, std::uint64_t index,
                       const Location& location);
  std::optional<StringReference> parse_string_reference(std::string_view id, std::string_view uri,
                                                        const Location& location) const;
  void accept_pending_reference(std::string_view key, std::string_view id, std::string_view uri,
                                const Location& location);
  void accept_pending_reference(NodeAttribute attribute, std::string_view id, std::string_view uri,
                                const Location& location);
  void apply_string_reference(NodeAttribute attribute, const StringReference& reference,
                              const Location& location);
  void apply_string_reference(std::string_view key, const StringReference& reference,
                              const Location& location);
  std::expected<void, std::string> apply_ownership(NodeAttribute attribute, Element& element,
                                                   std::uint64_t index);
  std::expected<void, std::string> defer_reference(NodeAttribute attribute, const StringReference& reference);

  // --- pending references
  std::span<const PendingReference> pending() const noexcept { return pending_; }
  // The pending reference at the index, or null outside the list.
  PendingReference* pending_at(std::uint32_t index) noexcept {
    return index < pending_.size() ? &pending_[index] : nullptr;
  }
  void replace_pending(std::pmr::vector<PendingReference> pending);
  std::pmr::vector<PendingReference> take_pending();

 private:
  // The key looked up and visited into its node attribute (with their reports), or none.
  std::optional<NodeAttribute> node_attribute_of(std::string_view key, const Location& location) const;
  void report_reference_error(NodeAttribute attribute, const std::string& message,
                              const Location& location) const;

  Ref<SysMLDocument> document_;
  const AttributeMap* map_ = nullptr;
  DeserializationSink sink_;
  std::vector<ElementFrame> frames_;
  std::deque<LevelRecord> levels_;
  boost::unordered_flat_map<UUID, IdEntry, boost::hash<UUID>> ids_;
  std::vector<Element*> elements_;
  std::pmr::vector<PendingReference> pending_{std::pmr::new_delete_resource()};
  boost::urls::url scratch_url_;
  void* accept_hook_object_ = nullptr;
  AcceptHook accept_hook_ = nullptr;
};

// Whether the slot applies to an element of the metaclass: nothing, or the reason it does not.
std::optional<std::string_view> check_slot(Types type, NodeSlot slot) noexcept;

// Finds the element of a pending reference by (document URI text, element id); null when unknown.
// A non-owning reference to any callable of that form (`IdMap` is one); it must outlive the call.
class ReferenceResolver {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, ReferenceResolver>) ReferenceResolver(const F& callable)
  noexcept  // NOLINT(google-explicit-constructor)
      : object_(static_cast<const void*>(&callable)),
        function_([](const void* object, std::string_view uri, const UUID& id) -> Element* {
          return (*static_cast<const F*>(object))(uri, id);
        }) {}
  Element* operator()(std::string_view uri, const UUID& id) const { return function_(object_, uri, id); }

 private:
  const void* object_;
  Element* (*function_)(const void*, std::string_view, const UUID&);
};

// The read model: the document, the root element and the references left pending.
struct DeserializedModel {
  Ref<SysMLDocument> document;
  Element* root = nullptr;
  std::pmr::vector<PendingReference> pending;

  // Resolves the pending references through the resolver and writes each found element in place of its
  // placeholder; unresolved ones ("Failed to resolve reference to {}#{}") and refused ones stay, in order.
  // True when none is left. May be called again, e.g. after more documents are loaded.
  bool link(ReferenceResolver resolver, DeserializationSink sink = {});
};

// Deserialization into one bound document, keeping its state and storage from read to read.
class Deserializer {
 public:
  explicit Deserializer(Ref<SysMLDocument> document);
  Deserializer(Deserializer&&) noexcept = default;
  Deserializer& operator=(Deserializer&&) noexcept = default;
  ~Deserializer();

  SysMLDocument& document() const noexcept { return accepter_->document(); }
  DeserializationAccepter& accepter() noexcept { return *accepter_; }
  const DeserializationAccepter& accepter() const noexcept { return *accepter_; }
  // Binds the document and clears the state.
  void reset(Ref<SysMLDocument> document);

  std::expected<DeserializedModel, std::string> accept(Reader& reader, const AttributeMap& map,
                                                       std::pmr::vector<PendingReference> pending,
                                                       DeserializationSink sink = {});
  std::expected<DeserializedModel, std::string> accept(Ref<SysMLDocument> document, Reader& reader,
                                                       const AttributeMap& map,
                                                       std::pmr::vector<PendingReference> pending,
                                                       DeserializationSink sink = {});

 private:
  std::unique_ptr<DeserializationAccepter> accepter_;
};

// One read with a deserializer made for it.
std::expected<DeserializedModel, std::string> deserialize(Ref<SysMLDocument> document, Reader& reader,
                                                          const AttributeMap& map,
                                                          std::pmr::vector<PendingReference> pending,
                                                          DeserializationSink sink = {});

}  // namespace norvex::sysml::serde
