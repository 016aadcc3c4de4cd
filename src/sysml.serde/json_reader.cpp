#include "sysml.serde/json_reader.hpp"

#include <boost/json/kind.hpp>
#include <boost/json/value.hpp>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/metaclass.hpp"

namespace norvex::sysml::serde::JsonReader {
namespace {

namespace json = boost::json;

const json::value* member(const json::object& object, std::string_view key) {
  return object.if_contains(key);
}

std::string_view text_of(const json::string& s) noexcept { return {s.data(), s.size()}; }

// The text of a string member, or none when it is absent or not a string.
std::optional<std::string_view> string_member(const json::object& object, std::string_view key) {
  const json::value* v = member(object, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return text_of(v->get_string());
}

bool has_owner_relationship(const json::object& object) {
  for (std::string_view key : {"owningRelationship", "owning_relationship"}) {
    const json::value* v = member(object, key);
    if (v != nullptr && !v->is_null()) return true;
  }
  return false;
}

// Per array index: not reached by the walk, being read (its frame is open), or read.
enum class Visit : std::uint8_t { unread, open, read };

}  // namespace

std::string fail_read(DeserializationAccepter& accepter, const Element* keep, fmt::string_view format,
                      fmt::format_args args) {
  // The elements of this read are released; the identifier map and element list, which name them, are
  // emptied with them so that nothing reaches a released element through the state.
  accepter.release_elements(keep);
  return fmt::vformat(format, args);
}

const AttributeMap* attribute_hint(const json::array& array) {
  if (array.empty() || !array.front().is_object()) return nullptr;
  const json::object& object = array.front().get_object();
  if (object.contains("ownedRelatedElement") || object.contains("ownedRelationship"))
    return &standard_attribute_map();
  for (const auto& kv : object) {
    for (char c : kv.key()) {
      if (c >= 'A' && c <= 'Z') return &standard_attribute_map();
    }
  }
  return &internal_attribute_map();
}

std::expected<RootElement, std::string> Reader::read(DeserializationAccepter& accepter,
                                                     const AttributeMap& map) {
  accepter.set_attribute_map(map);
  stack_->clear();
  const json::array& array = *array_;
  if (array.empty()) return std::unexpected(std::string{"Nothing to deserialize - array is empty"});

  SysMLDocument& document = accepter.document();
  Element* root_namespace = nullptr;
  std::optional<std::uint64_t> root;
  auto fail = [&](fmt::string_view format, const auto&... args) {
    return std::unexpected(fail_read(accepter, root_namespace, format, fmt::make_format_args(args...)));
  };

  for (std::uint64_t i = 0; i < array.size(); ++i) {
    if (!array[i].is_object()) return fail("Invalid JSON - '/{}' is not an object", i);
    const json::object& object = array[i].get_object();
    const json::value* type = member(object, "@type");
    if (type == nullptr) return fail("Invalid JSON - '/{}' does not contain \"@type\" value", i);
    if (!type->is_string()) return fail("Invalid JSON - '/{}/@type' is not a string", i);
    const json::value* id = member(object, "@id");
    if (id == nullptr) return fail("Invalid JSON - '/{}' does not contain \"@id\" value", i);
    if (!id->is_string()) return fail("Invalid JSON - '/{}/@id' is not a string", i);
    const std::string_view type_name = text_of(type->get_string());

    Element* element = nullptr;
    if (root_namespace == nullptr && type_name == "Namespace" && !has_owner_relationship(object)) {
      if (document.root() == nullptr) document.ensure_root();
      element = root_namespace = document.root();
      root = i;
    } else {
      element = accepter.create_element(type_name, Location::item(i));
      if (element == nullptr)
        return fail("Invalid '/{}/@type' - unexpected abstract type \"{}\"", i, type_name);
    }
    if (auto uuid = accepter.parse_uuid_reported(text_of(id->get_string()), Location::member(i, "@id"))) {
      accepter.register_element(*uuid, *element, i);
    }
    accepter.append_element(*element);
  }

  if (!root) root = choose_root(accepter);
  walk(accepter, *root);
  return RootElement{&accepter.element_at(*root), *root};
}

std::optional<std::uint64_t> Reader::choose_root(DeserializationAccepter& accepter) {
  const json::array& array = *array_;
  // The chains stop at an item met before: owner references may form a cycle.
  std::vector<bool> seen(array.size());
  auto follow = [&](auto&& key_of) {
    std::fill(seen.begin(), seen.end(), false);
    std::uint64_t c = 0;
    seen[0] = true;
    while (true) {
      auto owner = try_infer_owner(accepter, array[c].get_object(), key_of(c), c);
      if (!owner) return c;
      if (seen[owner->index]) {
        accepter.error(Location::item(c), "Cycle of owner references: '/{}' is owned through itself",
                       owner->index);
        return c;
      }
      seen[owner->index] = true;
      c = owner->index;
    }
  };
  ParentKey owning_namespace{.standard = "owningNamespace", .internal = "owning_namespace"};
  const std::uint64_t c = follow([&](std::uint64_t) -> ParentKey& { return owning_namespace; });
  if (c != 0) return c;
  ParentKey owning_related_element{.standard = "owningRelatedElement", .internal = "owning_related_element"};
  ParentKey owning_relationship{.standard = "owningRelationship", .internal = "owning_relationship"};
  return follow([&](std::uint64_t i) -> ParentKey& {
    return accepter.element_at(i).is(Types::Relationship) ? owning_related_element : owning_relationship;
  });
}

std::optional<RootElement> Reader::try_infer_owner(DeserializationAccepter& accepter,
                                                   const json::object& object, ParentKey& key,
                                                   std::uint64_t index) const {
  const json::value* value = nullptr;
  if (key.chosen) {
    value = member(object, key.key);
  } else {
    key.chosen = true;
    value = member(object, key.standard);
    key.key = value != nullptr ? key.standard : key.internal;
    if (value == nullptr) value = member(object, key.internal);
  }
  if (value == nullptr || !value->is_object()) return std::nullopt;
  auto id = string_member(value->get_object(), "@id");
  if (!id) return std::nullopt;
  const Location location = Location::member(index, key.key).with_field("@id");
  auto uuid = accepter.parse_uuid_reported(*id, location);
  if (!uuid) return std::nullopt;
  auto entry = accepter.find_reference(*uuid, location);
  if (!entry) return std::nullopt;
  return RootElement{entry->element, entry->index};
}

void Reader::walk(DeserializationAccepter& accepter, std::uint64_t root) {
  const json::array& array = *array_;
  std::vector<Visit> visits(array.size(), Visit::unread);
  auto open = [&](Element& element, std::optional<NodeSlot> slot, std::uint64_t index) {
    visits[index] = Visit::open;
    accepter.begin_element(element, slot);
    parse_item(accepter, array[index].get_object(), index);
  };
  open(accepter.element_at(root), std::nullopt, root);
  while (!stack_->empty()) {
    WalkFrame& top = stack_->back();
    const auto& children = top.level->children;
    bool descended = false;
    while (top.cursor < children.size()) {
      const ChildRecord& record = children[top.cursor++];
      if (record.child == nullptr || (record.flags & record_flags::owned) == 0) continue;
      const std::uint64_t index = record.array_index;
      if (visits[index] != Visit::unread) {
        // An element owns itself through its children, or a second owner claims it: reading it again
        // would not end, or would read it twice.
        auto id = record.child->element_id();
        if (visits[index] == Visit::open) {
          accepter.error(Location::item(top.index), "Cycle of owned references: {} ({}) owns itself",
                         record.child_type, id);
        } else {
          accepter.error(Location::item(top.index), "{} ({}) is owned more than once", record.child_type, id);
        }
        continue;
      }
      open(*record.child, record.optional_slot(), index);
      descended = true;
      break;
    }
    if (descended) continue;
    const std::uint64_t index = stack_->back().index;
    accepter.end_element();
    visits[index] = Visit::read;
    stack_->pop_back();
  }
  for (std::uint64_t i = 0; i < visits.size(); ++i) {
    if (visits[i] != Visit::unread) continue;
    const Element& element = accepter.element_at(i);
    auto id = element.element_id();
    accepter.warning(
        Location::item(i),
        "{} ({}) is not reached from the root through owned references; its attributes are not read",
        element.type_id(), id);
  }
}

void Reader::parse_item(DeserializationAccepter& accepter, const json::object& object, std::uint64_t index) {
  for (const auto& kv : object) {
    const std::string_view key = kv.key();
    const json::value& value = kv.value();
    const Location location = Location::member(index, key);
    switch (value.kind()) {
      case json::kind::null:
        accepter.accept_null(key, location);
        break;
      case json::kind::bool_:
        accepter.accept_bool(key, value.get_bool(), location);
        break;
      case json::kind::int64:
        accepter.accept_int(key, value.get_int64(), location);
        break;
      case json::kind::uint64:
        accepter.accept_uint(key, value.get_uint64(), location);
        break;
      case json::kind::double_:
        accepter.accept_real(key, value.get_double(), location);
        break;
      case json::kind::string:
        accepter.accept_string(key, text_of(value.get_string()), location);
        break;
      case json::kind::array:
        if (auto code = accepter.lookup_attribute(key, location))
          parse_array(accepter, index, key, value.get_array(), *code);
        break;
      case json::kind::object:
        parse_reference(accepter, ItemSource{index, key, std::nullopt}, value.get_object(), NodeAttribute{});
        break;
    }
  }
  stack_->push_back(WalkFrame{&accepter.current_level(), 0, index});
}

void Reader::parse_array(DeserializationAccepter& accepter, std::uint64_t index, std::string_view key,
                         const json::array& items, AttributeCode code) {
  const Types type = accepter.current().type;
  std::optional<NodeAttribute> attribute;
  switch (code.category) {
    case AttributeCategory::data:
    case AttributeCategory::literal:
      // An array is never a data value; the visit reports the key.
      accepter.visit_node_attribute(code, key, Location::member(index, key));
      return;
    case AttributeCategory::ignored:
      return;
    case AttributeCategory::node:
      attribute = NodeAttribute::from_payload(code.payload);
      break;
    case AttributeCategory::owned:
      if (has_owned_condition(code.payload) && !is_subtype_of(type, owned_condition_type(code.payload)))
        return;
      attribute = NodeAttribute{.owned = true};
      break;
    case AttributeCategory::node_exact:
      if (type != node_condition_type(code.payload)) return;
      attribute = NodeAttribute::from_payload(code.payload);
      break;
    case AttributeCategory::node_subtypes:
      if (!is_subtype_of(type, node_condition_type(code.payload))) return;
      attribute = NodeAttribute::from_payload(code.payload);
      break;
  }
  for (std::uint64_t j = 0; j < items.size(); ++j) {
    const json::value& item = items[j];
    if (item.is_object()) {
      parse_reference(accepter, ItemSource{index, key, j}, item.get_object(), *attribute);
    } else {
      const json::string_view kind_name = json::to_string(item.kind());
      const std::string_view kind{kind_name.data(), kind_name.size()};
      accepter.error(Location::member(index, key).at(j), "Unexpected {} - expected a reference object", kind);
    }
  }
}

void Reader::parse_reference(DeserializationAccepter& accepter, const ItemSource& source,
                             const json::object& object, NodeAttribute attribute) {
  const Location location = source.location();
  const json::value* id = member(object, "@id");
  if (id == nullptr) {
    accepter.error(location.with_field("@id"), "Invalid element reference - missing field");
    return;
  }
  if (!id->is_string()) {
    accepter.error(location.with_field("@id"), "Invalid element reference - expected a string value");
    return;
  }
  std::string_view uri;
  if (const json::value* u = member(object, "@uri")) {
    if (!u->is_string()) {
      accepter.error(location.with_field("@uri"), "Invalid element reference - expected a string value");
      return;
    }
    uri = text_of(u->get_string());
  }
  const std::string_view id_text = text_of(id->get_string());
  if (uri.empty()) {
    auto uuid = accepter.parse_uuid_reported(id_text, location);
    // An identifier that does not parse cannot be deferred either: it is reported once and dropped.
    if (!uuid) return;
    if (auto entry = accepter.find_reference(*uuid, location)) {
      if (attribute.has_slot) {
        accepter.apply_reference(attribute, *entry->element, entry->index, location);
      } else {
        accepter.accept_reference(source.key, *entry->element, entry->index, location);
      }
      return;
    }
  }
  if (attribute.has_slot) {
    accepter.accept_pending_reference(attribute, id_text, uri, location);
  } else {
    accepter.accept_pending_reference(source.key, id_text, uri, location);
  }
}

}  // namespace norvex::sysml::serde::JsonReader
